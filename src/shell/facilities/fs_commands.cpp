#include "shell/facilities/fs_commands.h"

#include <algorithm>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "shell/ipc/request.h"
#include "system/atomic_file.h"
#include "system/beneath.h"
#include "system/canonical_path.h"
#include "system/entry_info.h"
#include "system/folder_entry.h"
#include "system/os_error.h"
#include "system/path_text.h"

namespace orvanel::shell {
namespace {

namespace fs = std::filesystem;

struct Target {
    std::string text;  // as the site wrote it, for messages
    fs::path path;     // canonical
    bool exists = false;
};

// Whether the last name of the path is followed when it is a link: reading and writing go
// through to the link's target, so the target is what the scope must allow; removing takes the
// link itself away.
enum class LastName { followed, kept };

constexpr const char* kOutside = "outside the folders you opened";

std::string system_message(const std::string& text, int error) {
    return echoed(text) + ": " + system::os_error_text(error);
}

std::string system_message(const std::string& text, const std::error_code& error) {
    return echoed(text) + ": " + system::os_error_text(error);
}

std::string system_message(const std::string& text, std::errc error) {
    return system_message(text, std::make_error_code(error));
}

using system::EntryInfo;

// Whether the reason a path cannot be resolved may be told: only when the path lies in the
// scope as far as it exists. Elsewhere the answer must not depend on what exists. A text with ".."
// cannot be placed that way (the part that exists before a ".." is not where the path leads), so
// its reasons are never told.
bool may_tell_why(const std::string& text, const scope::FolderCheck& folder_allowed) {
    for (const auto& component : fs::path(text)) {
        if (component == "..") {
            return false;
        }
    }
    auto place = scope::nearest_existing(text);
    return place && folder_allowed(*place);
}

std::expected<Target, std::string> scoped_target(const Json& args,
                                                 const scope::FolderCheck& folder_allowed,
                                                 LastName last) {
    const std::string* text = string_member(args, "path");
    if (!text) {
        return std::unexpected("the argument \"path\" must be a string");
    }
    Target target{*text, {}, false};
    if (last == LastName::followed) {
        if (auto existing = scope::resolve_existing(*text)) {
            target.path = std::move(*existing);
            target.exists = true;
        }
    }
    if (target.path.empty()) {
        auto fresh = scope::resolve_new(*text);
        if (!fresh) {
            if (!may_tell_why(*text, folder_allowed)) {
                return std::unexpected(kOutside);
            }
            return std::unexpected(echoed(*text) + ": " + fresh.error());
        }
        target.path = std::move(*fresh);
        target.exists = last == LastName::kept && system::occupied(target.path);
    }
    if (!folder_allowed(target.path)) {
        return std::unexpected(kOutside);
    }
    return target;
}

// From here on the target is only reached through descriptors: its folder is opened by walking
// down from its pick without following a link, and the target is its name in that folder.
std::expected<scope::ScopedEntry, std::string> entry_of(
    const Target& target, const scope::FolderCheck& folder_allowed,
    scope::FoldersOnTheWay folders = scope::FoldersOnTheWay::existing) {
    auto entry = scope::open_scoped_entry(target.path, folder_allowed, folders);
    if (!entry) {
        return std::unexpected(system_message(target.text, entry.error()));
    }
    return std::move(*entry);
}

// Why a file's contents could not be opened, as the page is told.
std::string contents_failure(const Target& target, const std::error_code& error) {
    if (error == std::errc::invalid_argument) {
        return target.text + ": not a regular file";
    }
    return system_message(target.text, error);
}

// Opens a file to read or write its contents, following no link: the canonical path names none,
// unless one was put there since it was resolved, and that one must not lead elsewhere. A pipe
// would hold the worker until someone else opens its other end, and a device can be endless, so
// only regular files are taken.
std::expected<system::Descriptor, std::string> open_contents(const Target& target,
                                                             const scope::ScopedEntry& entry,
                                                             system::ContentsIntent intent) {
    auto file = system::open_contents_beneath(entry.folder.get(), entry.name, intent);
    if (!file) {
        return std::unexpected(contents_failure(target, file.error()));
    }
    return std::move(*file);
}

// The entry itself, held to be described or listed; a link in its place fails
// (too_many_symbolic_link_levels).
std::expected<system::Descriptor, std::error_code> open_held(system::NativeHandle folder,
                                                             const std::string& name,
                                                             system::OpenIntent intent) {
    return system::open_beneath(folder, system::path_from_utf8(name), intent);
}

bool is_link_error(const std::error_code& error) {
    return error == std::errc::too_many_symbolic_link_levels;
}

bool flag(const Json& args, std::string_view key) {
    const Json* value = member_of_type(args, key, Json::value_t::boolean);
    return value && value->get<bool>();
}

// A read answers with the whole file at once, held in memory here and in the page; a larger
// file is refused before a byte of it is read.
constexpr std::size_t kMaxReadSize = 104'857'600;

IpcReply stat_reply(const IpcCall&, const Target& target, const scope::FolderCheck& allowed) {
    auto entry = entry_of(target, allowed);
    if (!entry) {
        return IpcReply::failed(entry.error());
    }
    auto held = open_held(entry->folder.get(), entry->name, system::OpenIntent::entry);
    if (!held) {
        // A link that leads nowhere (the canonical path of a live one names no link), or one
        // put there since: neither is followed.
        return IpcReply::failed(
            is_link_error(held.error())
                ? system_message(target.text, std::errc::no_such_file_or_directory)
                : system_message(target.text, held.error()));
    }
    const auto info = system::entry_info(held->get());
    if (!info) {
        return IpcReply::failed(system_message(target.text, info.error()));
    }
    return IpcReply::json({
        {"accessed_ms", info->accessed_ms},
        {"is_directory", info->kind == EntryInfo::Kind::folder},
        {"is_file", info->kind == EntryInfo::Kind::file},
        {"modified_ms", info->modified_ms},
        {"readonly", info->readonly},
        {"size", info->size},
    });
}

// What a link in a listing leads to, when the scope covers its target: where the target lies is
// itself worth keeping from the page otherwise. The link is named through the held folder, so a
// folder swapped meanwhile cannot make it another link, and the target is opened once: its place
// and its kind are read from that one handle.
std::optional<EntryInfo::Kind> covered_target_kind(system::NativeHandle folder,
                                                   const std::string& name,
                                                   const scope::FolderCheck& allowed) {
    const auto target = system::open_link_target(folder, name);
    if (!target) {
        return std::nullopt;
    }
    const auto held = system::held_path(target->get());
    if (!held) {
        return std::nullopt;
    }
    const auto place = scope::resolve_existing(system::path_to_utf8(*held));
    if (!place || !allowed(*place)) {
        return std::nullopt;
    }
    const auto info = system::entry_info(target->get());
    return info ? std::optional(info->kind) : std::nullopt;
}

// One entry of a listing: its kind is its target's for a link the scope covers the target of,
// and none for a link that leads nowhere or outside the scope.
struct Listed {
    std::string name;
    std::optional<EntryInfo::Kind> kind;
    bool link = false;
};

Listed listed(system::NativeHandle folder, system::FolderEntry entry,
              const scope::FolderCheck& allowed) {
    using Kind = system::FolderEntry::Kind;
    switch (entry.kind) {
        case Kind::file:
            return {std::move(entry.name), EntryInfo::Kind::file};
        case Kind::folder:
            return {std::move(entry.name), EntryInfo::Kind::folder};
        case Kind::other:
            return {std::move(entry.name), EntryInfo::Kind::other};
        case Kind::link:
            break;
    }
    auto kind = covered_target_kind(folder, entry.name, allowed);
    return {std::move(entry.name), kind, true};
}

// A name as a JSON string, as to_json_text writes it: a name of plain printable ASCII, the
// common one, is copied as it is, any other is left to the JSON writer.
void append_name(std::string& text, const std::string& name) {
    const bool plain = std::ranges::all_of(
        name, [](char c) { return c >= 0x20 && c < 0x7f && c != '"' && c != '\\'; });
    if (plain) {
        text += '"';
        text += name;
        text += '"';
    } else {
        text += to_json_text(Json(name));
    }
}

// The listing as the JSON text of its array of objects, written out at once: building the
// objects first costs more than reading the folder.
std::string listing_text(const std::vector<Listed>& listing) {
    // An entry takes under 70 bytes besides its name.
    std::size_t length = 2;
    for (const Listed& one : listing) {
        length += 70 + one.name.size();
    }
    std::string text;
    text.reserve(length);
    text += '[';
    for (const Listed& one : listing) {
        if (text.size() > 1) {
            text += ',';
        }
        text += one.kind == EntryInfo::Kind::folder ? R"({"is_directory":true,"is_file":)"
                                                    : R"({"is_directory":false,"is_file":)";
        text += one.kind == EntryInfo::Kind::file ? "true" : "false";
        text += one.link ? R"(,"is_symlink":true,"name":)" : R"(,"is_symlink":false,"name":)";
        append_name(text, one.name);
        text += '}';
    }
    text += ']';
    return text;
}

// A listing shows every entry: a folder picked with its entries only does not show what lies
// in its sub-folders. An entry that is a link is marked as a link and, when the scope covers
// what it leads to, described by its target, as a listing in a file manager does. The kinds come
// from the folder's own listing: only a link is looked at further.
IpcReply read_dir_reply(const IpcCall&, const Target& target, const scope::FolderCheck& allowed) {
    auto entry = entry_of(target, allowed);
    if (!entry) {
        return IpcReply::failed(entry.error());
    }
    auto folder = open_held(entry->folder.get(), entry->name, system::OpenIntent::folder);
    if (!folder) {
        return IpcReply::failed(system_message(target.text, folder.error()));
    }
    auto entries = system::folder_entries(folder->get());
    if (!entries) {
        return IpcReply::failed(system_message(target.text, entries.error()));
    }
    const bool every_entry_allowed = scope::FolderScope::allows_every_entry(allowed, target.path);
    std::vector<Listed> listing;
    listing.reserve(entries->size());
    for (system::FolderEntry& found : *entries) {
        if (!every_entry_allowed && !allowed(target.path / system::path_from_utf8(found.name))) {
            return IpcReply::failed(kOutside);
        }
        listing.push_back(listed(folder->get(), std::move(found), allowed));
    }
    std::ranges::sort(listing, {}, &Listed::name);
    return IpcReply::json_text(listing_text(listing));
}

IpcReply mkdir_reply(const IpcCall& call, const Target& target, const scope::FolderCheck& allowed) {
    const bool recursive = flag(call.args, "recursive");
    auto entry =
        entry_of(target, allowed,
                 recursive ? scope::FoldersOnTheWay::made : scope::FoldersOnTheWay::existing);
    if (!entry) {
        return IpcReply::failed(entry.error());
    }
    if (auto made = system::make_folder_beneath(entry->folder.get(), entry->name); !made) {
        const bool folder_there =
            made.error() == std::errc::file_exists &&
            open_held(entry->folder.get(), entry->name, system::OpenIntent::folder).has_value();
        if (!(recursive && folder_there)) {
            return IpcReply::failed(system_message(target.text, made.error()));
        }
    }
    return IpcReply::json(nullptr);
}

// A recursive removal touches every entry below the folder, so the scope must allow each one;
// they are all checked before the first is removed, and again as each is removed.
IpcReply remove_reply(const IpcCall& call, const Target& target,
                      const scope::FolderCheck& allowed) {
    const bool recursive = flag(call.args, "recursive");
    if (!target.exists) {
        return IpcReply::failed(system_message(target.text, std::errc::no_such_file_or_directory));
    }
    auto entry = entry_of(target, allowed);
    if (!entry) {
        return IpcReply::failed(entry.error());
    }
    // Without "recursive" a folder goes only when it is empty: the walk refuses whatever it
    // finds below it before removing anything.
    const system::EntryCheck in_scope = [&](const fs::path& below) {
        return recursive && allowed(target.path / below);
    };
    auto removed = system::check_tree(entry->folder.get(), entry->name, in_scope);
    if (removed) {
        removed = system::remove_tree(entry->folder.get(), entry->name, in_scope);
    }
    if (removed) {
        return IpcReply::json(nullptr);
    }
    if (removed.error() != system::entry_refused()) {
        return IpcReply::failed(system_message(target.text, removed.error()));
    }
    return IpcReply::failed(recursive
                                ? std::string(kOutside)
                                : system_message(target.text, std::errc::directory_not_empty));
}

// A command that works on the path its call names, checked against the folder scope first.
template <IpcReply (*reply)(const IpcCall&, const Target&, const scope::FolderCheck&),
          LastName last = LastName::followed>
IpcReply on_target(const IpcCall& call, const scope::FolderCheck& folder_allowed) {
    auto target = scoped_target(call.args, folder_allowed, last);
    if (!target) {
        return IpcReply::failed(target.error());
    }
    return reply(call, *target, folder_allowed);
}

IpcReply exists_reply(const IpcCall&, const Target& target, const scope::FolderCheck&) {
    return IpcReply::json(target.exists);
}

IpcReply read_file_reply(const IpcCall& call, const scope::FolderCheck& allowed) {
    auto read = FsFileRead::open(call, allowed);
    return read ? read->read() : std::move(read.error());
}

// The body is read only after the path passed the scope check, and one piece at a time, so a
// large file is never held whole. The file is replaced only once the whole body is in: a call
// that ends before leaves it as it was.
IpcReply write_body(const IpcCall& call, const scope::FolderCheck& folder_allowed) {
    auto file = FsWriteTarget::open(call.args, folder_allowed);
    if (!file) {
        return file.error();
    }
    std::vector<char> buffer(256 * 1024);
    for (;;) {
        auto got = call.body ? call.body(buffer) : std::expected<std::size_t, std::string>(0);
        if (!got) {
            return IpcReply::failed(got.error());
        }
        if (*got == 0) {
            break;
        }
        if (auto written = file->write({buffer.data(), *got}); !written) {
            return written.error();
        }
    }
    return file->finish();
}

}  // namespace

std::expected<FsWriteTarget, IpcReply> FsWriteTarget::open(
    const Json& args, const scope::FolderCheck& folder_allowed) {
    auto target = scoped_target(args, folder_allowed, LastName::followed);
    if (!target) {
        return std::unexpected(IpcReply::failed(target.error()));
    }
    auto entry = entry_of(*target, folder_allowed);
    if (!entry) {
        return std::unexpected(IpcReply::failed(entry.error()));
    }
    // Renaming over a file asks nothing of the file itself: one that is there must be a regular
    // file the user may write, as when it was written in place.
    auto writable = system::open_contents_beneath(entry->folder.get(), entry->name,
                                                  system::ContentsIntent::write);
    if (!writable && writable.error() != std::errc::no_such_file_or_directory) {
        return std::unexpected(IpcReply::failed(contents_failure(*target, writable.error())));
    }
    system::Descriptor old_content;
    if (writable && flag(args, "append")) {
        auto readable = open_contents(*target, *entry, system::ContentsIntent::read);
        if (!readable) {
            return std::unexpected(IpcReply::failed(readable.error()));
        }
        old_content = std::move(*readable);
    }
    auto writer = system::AtomicFile::begin(std::move(entry->folder), std::move(entry->name));
    if (!writer) {
        return std::unexpected(
            IpcReply::failed(system_message(target->text, writer.error().error)));
    }
    FsWriteTarget file(std::move(target->text), std::move(*writer));
    if (old_content.valid()) {
        if (auto copied = file.writer_.copy_from(old_content.get()); !copied) {
            return std::unexpected(
                IpcReply::failed(system_message(file.text_, copied.error().error)));
        }
    }
    return file;
}

std::expected<FsFileRead, IpcReply> FsFileRead::open(const IpcCall& call,
                                                     const scope::FolderCheck& allowed) {
    auto target = scoped_target(call.args, allowed, LastName::followed);
    if (!target) {
        return std::unexpected(IpcReply::failed(target.error()));
    }
    auto entry = entry_of(*target, allowed);
    if (!entry) {
        return std::unexpected(IpcReply::failed(entry.error()));
    }
    auto file = open_contents(*target, *entry, system::ContentsIntent::read);
    if (!file) {
        return std::unexpected(IpcReply::failed(file.error()));
    }
    const auto info = system::entry_info(file->get());
    if (!info) {
        return std::unexpected(IpcReply::failed(system_message(target->text, info.error())));
    }
    FsFileRead read(std::move(target->text), std::move(*file), call.command == "fs:read_text_file",
                    static_cast<std::size_t>(std::min<std::uint64_t>(info->size, kMaxReadSize)));
    if (info->size > kMaxReadSize) {
        return std::unexpected(read.too_large());
    }
    return read;
}

FsFileRead::FsFileRead(std::string text, system::Descriptor file, bool as_text, std::size_t size)
    : text_(std::move(text)), file_(std::move(file)), as_text_(as_text), size_(size) {}

IpcReply FsFileRead::too_large() const {
    return IpcReply::failed(text_ + ": the file is larger than 100 MiB, the most one read returns");
}

IpcReply FsFileRead::unread(std::string_view reason) const {
    return IpcReply::failed(text_ + ": " + std::string(reason));
}

IpcReply FsFileRead::read() {
    // One byte past the limit tells a file that grew since.
    auto content = system::read_all(file_.get(), kMaxReadSize + 1, size_ + 1);
    file_.reset();
    if (!content) {
        return IpcReply::failed(system_message(text_, content.error()));
    }
    if (content->size() > kMaxReadSize) {
        return too_large();
    }
    return as_text_ ? IpcReply::text(std::move(*content)) : IpcReply::bytes(std::move(*content));
}

bool reads_whole_file(std::string_view command) {
    return command == "fs:read_file" || command == "fs:read_text_file";
}

FsWriteTarget::FsWriteTarget(std::string text, system::AtomicFile writer)
    : text_(std::move(text)), writer_(std::move(writer)) {}

std::expected<void, IpcReply> FsWriteTarget::write(std::string_view piece) {
    if (auto written = writer_.write(piece); !written) {
        return std::unexpected(IpcReply::failed(system_message(text_, written.error().error)));
    }
    return {};
}

IpcReply FsWriteTarget::finish() {
    if (auto committed = writer_.commit(); !committed) {
        return IpcReply::failed(system_message(text_, committed.error().error));
    }
    return IpcReply::json(nullptr);
}

const std::array<FsCommand, 9> kFsCommands = {{
    {"fs:exists", CarriedBody::none, on_target<exists_reply>},
    {"fs:stat", CarriedBody::none, on_target<stat_reply>},
    {"fs:read_dir", CarriedBody::none, on_target<read_dir_reply>},
    {"fs:read_file", CarriedBody::none, read_file_reply},
    {"fs:read_text_file", CarriedBody::none, read_file_reply},
    {"fs:mkdir", CarriedBody::none, on_target<mkdir_reply>},
    {"fs:write_file", CarriedBody::bytes, write_body},
    {"fs:write_text_file", CarriedBody::text, write_body},
    // Removing takes a link itself away, not what it leads to.
    {"fs:remove", CarriedBody::none, on_target<remove_reply, LastName::kept>},
}};

const FsCommand* fs_command(std::string_view name) {
    for (const FsCommand& row : kFsCommands) {
        if (row.name == name) {
            return &row;
        }
    }
    return nullptr;
}

IpcReply run_fs_command(const IpcCall& call, const scope::FolderCheck& folder_allowed) {
    const FsCommand* row = fs_command(call.command);
    if (row == nullptr) {
        return IpcReply::failed("unknown command \"" + call.command + "\"");
    }
    return row->operation(call, folder_allowed);
}

}  // namespace orvanel::shell
