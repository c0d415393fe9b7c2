/*
 * Opens, lists, makes and removes entries relative to a held folder descriptor instead of looking
 * a whole path up again. open_beneath leaves the lookup to a single openat2 call and turns to
 * open_beneath_by_steps, which opens name after name, where the kernel lacks that call. Both let
 * names_below judge the path first; open_without_links and make_folders_beneath build on
 * open_beneath. The functions under tree_walk work in turn on one entry: look_at finds out whether
 * it is a folder, enter opens it, remove takes it away by that answer. Errors are errno values, so
 * errno is read before another call can change it.
 */
#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "system/beneath.h"
#include "system/beneath_steps.h"
#include "system/owner.h"

namespace orvanel::system {
namespace {

namespace fs = std::filesystem;

std::error_code error_of(int error) {
    return {error, std::generic_category()};
}

std::unexpected<std::error_code> failed(int error) {
    return std::unexpected(error_of(error));
}

int flags_for(OpenIntent intent) {
    switch (intent) {
        case OpenIntent::entry:
            // An O_PATH descriptor only marks a place in the tree: it serves as a base for further
            // lookups and for fstat, but cannot be read, and needs no read permission on the
            // entry.
            return O_PATH;
        case OpenIntent::folder:
            return O_PATH | O_DIRECTORY;
        case OpenIntent::read:
            return O_RDONLY;
        case OpenIntent::write:
            // No O_TRUNC: a file that exists is opened with its old bytes still in it.
            return O_WRONLY | O_CREAT;
        case OpenIntent::write_new:
            // O_EXCL makes a name that is already taken, even by a dangling link, fail with
            // EEXIST.
            return O_WRONLY | O_CREAT | O_EXCL;
    }
    return O_PATH;
}

// What a file made through open_beneath gets before the umask, as with creat(2).
constexpr mode_t kNewFileMode = 0666;

// Takes the result of an open call directly: errno is read here, so nothing may run between the
// two.
std::expected<Descriptor, std::error_code> opened(int fd) {
    if (fd < 0)
        return failed(errno);
    return Descriptor(fd);
}

// A link met where a folder was expected gives ELOOP, as with openat2, rather than ENOTDIR.
int link_or(int folder, const std::string& name, int error) {
    // This second look by name only picks the error code; nothing is opened because of it.
    struct stat info {};
    if (error == ENOTDIR && ::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISLNK(info.st_mode))
        return ELOOP;
    return error;
}

using FolderStream = Owner<DIR, ::closedir>;

// Hands each entry of the folder to `take` ("." and ".." left out), in the order the system gives
// them. The stream takes a descriptor of its own, opened for reading (`folder` may be an O_PATH
// one).
template <class Take>
std::expected<void, std::error_code> read_folder(int folder, Take take) {
    // A new open rather than a dup, which would share its read position: each listing starts at
    // the first entry.
    auto own = opened(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!own)
        return std::unexpected(own.error());
    // fdopendir takes the descriptor over only when it succeeds; until the release below, `own`
    // still closes it.
    FolderStream stream(::fdopendir(own->get()));
    if (!stream)
        return failed(errno);
    own->release();  // closedir closes it
    for (;;) {
        // readdir returns null both at the end and on an error, and only errno tells them apart.
        // It is cleared on each round because `take` may have left a value in it.
        errno = 0;
        const dirent* entry = ::readdir(stream.get());
        if (entry == nullptr)
            return errno == 0 ? std::expected<void, std::error_code>() : failed(errno);
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..")
            take(*entry);
    }
}

FolderEntry::Kind kind_of_mode(mode_t mode) {
    if (S_ISREG(mode))
        return FolderEntry::Kind::file;
    if (S_ISDIR(mode))
        return FolderEntry::Kind::folder;
    if (S_ISLNK(mode))
        return FolderEntry::Kind::link;
    return FolderEntry::Kind::other;
}

// The kind the listing gives; a file system that gives none has the entry looked up in the
// folder, a final link not followed. An entry gone meanwhile is of no kind.
FolderEntry::Kind listed_kind(int folder, const dirent& entry) {
    switch (entry.d_type) {
        case DT_REG:
            return FolderEntry::Kind::file;
        case DT_DIR:
            return FolderEntry::Kind::folder;
        case DT_LNK:
            return FolderEntry::Kind::link;
        case DT_UNKNOWN:
            break;
        default:
            return FolderEntry::Kind::other;
    }
    // Only DT_UNKNOWN comes this far.
    struct stat info {};
    if (::fstatat(folder, entry.d_name, &info, AT_SYMLINK_NOFOLLOW) != 0)
        return FolderEntry::Kind::other;
    return kind_of_mode(info.st_mode);
}

}  // namespace

std::expected<Descriptor, std::error_code> open_beneath(int base, const fs::path& relative,
                                                        OpenIntent intent) {
    // Only the verdict is used here: the kernel gets the path in one piece.
    const auto names = names_below(relative);
    if (!names)
        return std::unexpected(names.error());
    const int flags = flags_for(intent);
    // An empty path means the base itself, but openat2 would answer ENOENT to an empty string.
    const std::string path = relative.empty() ? "." : relative.native();
    open_how how{};
    how.flags = static_cast<std::uint64_t>(flags | O_CLOEXEC);
    // Unlike openat, openat2 refuses a mode with EINVAL when the flags create nothing.
    how.mode = (flags & O_CREAT) != 0 ? kNewFileMode : 0;
    // The kernel itself fails a lookup that would leave `base` or that meets a symbolic link at
    // any name, the last included.
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS;
    for (;;) {
        const long fd = ::syscall(SYS_openat2, base, path.c_str(), &how, sizeof how);
        if (fd >= 0)
            return Descriptor(static_cast<int>(fd));
        if (errno == EAGAIN || errno == EINTR)
            continue;  // a rename elsewhere in the tree raced the lookup: look again
        if (errno == ENOSYS)
            return open_beneath_by_steps(base, relative, intent);
        return failed(errno);
    }
}

std::expected<Descriptor, std::error_code> open_beneath_by_steps(int base, const fs::path& relative,
                                                                 OpenIntent intent) {
    const auto names = names_below(relative);
    if (!names)
        return std::unexpected(names.error());
    const int flags = flags_for(intent);
    if (names->empty())
        return opened(::openat(base, ".", flags | O_CLOEXEC, kNewFileMode));
    // `current` owns the folder reached so far and `folder` is just its number. The first step
    // starts from `base`, which stays the caller's and is not closed here.
    Descriptor current;
    int folder = base;
    // Stops before the last name: for "a/b/c" it opens a, then b within a, and leaves c to the
    // open below. O_NOFOLLOW guards only the final name of a lookup, hence one open for each name.
    for (std::size_t i = 0; i + 1 < names->size(); ++i) {
        const std::string& name = (*names)[i].native();
        auto next =
            opened(::openat(folder, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next)
            return failed(link_or(folder, name, next.error().value()));
        current = std::move(*next);
        folder = current.get();
    }
    const std::string& last = names->back().native();
    // The intent's own flags apply to the last name only; the mode counts only when they hold
    // O_CREAT.
    auto target =
        opened(::openat(folder, last.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, kNewFileMode));
    if (!target)
        return failed(link_or(folder, last, target.error().value()));
    // O_PATH with O_NOFOLLOW opens a link itself instead of failing.
    struct stat info {};
    if ((flags & O_PATH) != 0 && ::fstat(target->get(), &info) == 0 && S_ISLNK(info.st_mode))
        return failed(ELOOP);
    return target;
}

std::expected<Descriptor, std::error_code> open_without_links(const fs::path& absolute,
                                                              OpenIntent intent) {
    if (!absolute.is_absolute())
        return failed(EINVAL);
    auto root = opened(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!root)
        return root;
    // The root is cut off and looked up from "/" instead: "/srv/data" becomes "srv/data", and "/"
    // alone becomes the empty path, which opens the root.
    return open_beneath(root->get(), absolute.relative_path(), intent);
}

std::expected<Descriptor, std::error_code> make_folders_beneath(int base,
                                                                const fs::path& relative) {
    const auto names = names_below(relative);
    if (!names)
        return std::unexpected(names.error());
    // A descriptor of its own for the base, so that an empty `relative` also has something to
    // return.
    auto current = opened(::openat(base, ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!current)
        return current;
    for (const fs::path& name : *names) {
        // EEXIST is no failure: the folder may be there already or have just been made by someone
        // else. Folders made before a later failure stay.
        if (::mkdirat(current->get(), name.c_str(), 0777) != 0 && errno != EEXIST)
            return failed(errno);
        // Settles what EEXIST left open: a file or a link under this name fails here, so the next
        // mkdirat works inside a real folder.
        auto next = open_beneath(current->get(), name, OpenIntent::folder);
        if (!next)
            return next;
        current = std::move(next);
    }
    return current;
}

// The name must be one plain name: the folder is held, and nothing else is looked up.
std::expected<void, std::error_code> plain_name(const std::string& name) {
    const auto names = names_below(name);
    if (!names)
        return std::unexpected(names.error());
    // No name at all is refused like two of them.
    if (names->size() != 1)
        return failed(EINVAL);
    return {};
}

std::expected<Descriptor, std::error_code> open_contents_beneath(int folder,
                                                                 const std::string& name,
                                                                 ContentsIntent intent) {
    if (auto plain = plain_name(name); !plain)
        return std::unexpected(plain.error());
    const int flags = intent == ContentsIntent::write ? O_WRONLY : O_RDONLY;
    // O_NONBLOCK: opening a pipe would wait for its other end; the flag goes again once the file
    // is known to be a regular one.
    auto file = opened(::openat(folder, name.c_str(), flags | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    if (!file)
        return file;
    struct stat info {};
    // Asks the open file, not its name, so what is checked is what the caller gets even if the
    // name is given to another file meanwhile.
    if (::fstat(file->get(), &info) != 0)
        return failed(errno);
    // Opening a folder for writing already fails with EISDIR in openat; this gives reading the
    // same answer.
    if (S_ISDIR(info.st_mode))
        return failed(EISDIR);
    if (!S_ISREG(info.st_mode))
        return failed(EINVAL);
    // Clears this one flag and writes the other status flags back as they were.
    if (::fcntl(file->get(), F_SETFL, ::fcntl(file->get(), F_GETFL) & ~O_NONBLOCK) != 0)
        return failed(errno);
    return file;
}

std::expected<void, std::error_code> make_folder_beneath(int folder, const std::string& name) {
    if (auto plain = plain_name(name); !plain)
        return plain;
    // Here a name already taken is a failure, EEXIST included, unlike in make_folders_beneath.
    if (::mkdirat(folder, name.c_str(), 0777) != 0)
        return failed(errno);
    return {};
}

std::expected<Descriptor, std::error_code> open_link_target(int folder, const std::string& name) {
    if (auto plain = plain_name(name); !plain)
        return std::unexpected(plain.error());
    // Without O_NOFOLLOW a link is followed to its target, wherever that lies; a name that is no
    // link opens the entry itself.
    return opened(::openat(folder, name.c_str(), O_PATH | O_CLOEXEC));
}

std::expected<std::vector<std::string>, std::error_code> folder_names(int folder) {
    std::vector<std::string> names;
    // Each name is copied at once, as the next readdir may overwrite the entry.
    if (auto read =
            read_folder(folder, [&](const dirent& entry) { names.emplace_back(entry.d_name); });
        !read)
        return std::unexpected(read.error());
    return names;
}

std::expected<std::vector<FolderEntry>, std::error_code> folder_entries(int folder) {
    std::vector<FolderEntry> entries;
    auto read = read_folder(folder, [&](const dirent& entry) {
        entries.push_back({entry.d_name, listed_kind(folder, entry)});
    });
    if (!read)
        return std::unexpected(read.error());
    return entries;
}

namespace tree_walk {

Name native_name(const std::string& name) {
    return name;
}

std::expected<std::vector<Name>, std::error_code> names_in(int folder) {
    return folder_names(folder);
}

std::expected<Entry, std::error_code> look_at(int folder, const Name& name, bool) {
    struct stat info {};
    // The link itself is looked at, so a link to a folder counts as no folder: it is removed, and
    // what it points to is left alone.
    if (::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return failed(errno);
    return Entry{.held = Descriptor(), .folder = S_ISDIR(info.st_mode)};
}

std::expected<Descriptor, std::error_code> enter(int folder, const Name& name, const Entry&) {
    // Opened for reading, not with O_PATH. O_NOFOLLOW refuses an entry that has become a link
    // since look_at saw a folder.
    const int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    auto inner = opened(::openat(folder, name.c_str(), flags));
    if (!inner)
        return failed(link_or(folder, name, inner.error().value()));
    return inner;
}

std::expected<void, std::error_code> remove(int folder, const Name& name, Entry& entry) {
    // AT_REMOVEDIR takes only an empty folder, so its contents must go first. If the entry has
    // changed between file and folder since look_at, the call fails and removes nothing.
    if (::unlinkat(folder, name.c_str(), entry.folder ? AT_REMOVEDIR : 0) != 0)
        return failed(errno);
    return {};
}

}  // namespace tree_walk

}  // namespace orvanel::system
