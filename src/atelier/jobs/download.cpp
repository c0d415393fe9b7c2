#include "atelier/jobs/download.h"

#include <expected>
#include <filesystem>
#include <system_error>
#include <utility>

#include "atelier/jobs/naming.h"
#include "atelier/jobs/operations.h"
#include "atelier/jobs/part_file.h"
#include "atelier/web/http_get.h"
#include "base/json.h"
#include "base/url.h"
#include "system/canonical_path.h"
#include "system/descriptor.h"
#include "system/os_error.h"
#include "system/path_text.h"

namespace orvanel::atelier {
namespace {

struct Stored {
    std::string name;
    std::uint64_t size = 0;
    std::string type;
};

struct Body {
    PartFile file;
    std::string type;
};

bool is_folder(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::is_directory(path, error);
}

// The name the scope is asked about before the temporary file exists: a folder whose entries
// the scope covers covers it as any other name.
constexpr std::string_view kNewEntryName = ".orvanel-download.part";

// The folder to store into, held open from when it passed the folder scope (reached from its pick
// without following a link), so that the file is created and named in the folder that was
// checked even if a link takes its place meanwhile.
struct TargetFolder {
    std::filesystem::path canonical;
    system::Descriptor held;
};

// The folder itself passing is not enough: a folder that is only an entry of a pick (its parent
// picked with its entries only) lets nothing in below it, and the files stored there must be
// covered themselves.
std::expected<TargetFolder, std::string> target_folder(const Json& request,
                                                       const scope::FolderCheck& folder_allowed) {
    const std::string* dir = string_member(request, "dir");
    if (dir == nullptr)
        return std::unexpected("no such folder");
    const auto canonical = scope::resolve_existing(*dir);
    if (!canonical || !is_folder(*canonical))
        return std::unexpected("no such folder");
    if (!folder_allowed(*canonical) || !folder_allowed(*canonical / kNewEntryName))
        return std::unexpected("outside the folders you opened");
    if (!is_folder(system::path_from_utf8(*dir)))
        return std::unexpected("no such folder");
    auto held = scope::open_scoped_folder(*canonical, folder_allowed);
    if (!held)
        return std::unexpected("no such folder");
    return TargetFolder{*canonical, std::move(*held)};
}

std::expected<Url, std::string> address(const Json& request) {
    const std::string* text = string_member(request, "url");
    if (text == nullptr)
        return std::unexpected("bad address");
    auto url = Url::parse(*text);
    if (!url)
        return std::unexpected("bad address");
    if (url->scheme() != "http" && url->scheme() != "https")
        return std::unexpected("only http and https");
    return std::move(*url);
}

// Streams the body of `url` into a new temporary file in `folder`. The size limit holds for
// the declared length, before the file exists, and again for what actually arrives.
std::expected<Body, std::string> save_body(const Url& url, const system::Descriptor& folder,
                                           std::chrono::milliseconds wait,
                                           const JobProgress& progress) {
    std::optional<PartFile> file;
    std::string type;
    std::optional<std::uint64_t> declared;
    const BodyReceiver receiver{
        .on_head = [&](const ResponseHead& head) -> std::expected<void, std::string> {
            if (head.declared_length && *head.declared_length > kMaxDownloadSize)
                return std::unexpected("too large");
            type = media_essence(head.content_type);
            declared = head.declared_length;
            auto created = PartFile::create(folder);
            if (!created)
                return std::unexpected(created.error());
            file.emplace(std::move(*created));
            return {};
        },
        .on_piece = [&](std::string_view piece) -> std::expected<void, std::string> {
            if (file->size() + piece.size() > kMaxDownloadSize)
                return std::unexpected("too large");
            auto written = file->write(piece);
            if (written && progress)
                progress({.phase = JobEvent::Phase::progress,
                          .kind = "download",
                          .subject = {},
                          .received = file->size(),
                          .total = declared,
                          .ok = false});
            return written;
        },
    };
    const auto fetched = http_get(url, wait, receiver);
    if (!fetched)
        return std::unexpected(fetched.error());  // the file, if any, goes with `file`
    return Body{std::move(*file), std::move(type)};
}

std::expected<Stored, std::string> download(std::string_view request_text,
                                            const scope::FolderCheck& folder_allowed,
                                            std::chrono::milliseconds wait,
                                            const JobProgress& progress) {
    const Json request = parse_or_null(request_text);
    const auto folder = target_folder(request, folder_allowed);
    if (!folder)
        return std::unexpected(folder.error());
    const auto url = address(request);
    if (!url)
        return std::unexpected(url.error());

    remove_left_part_files(folder->held);
    auto body = save_body(*url, folder->held, wait, progress);
    if (!body)
        return std::unexpected(body.error());

    const std::string* hint = string_member(request, "name");
    const std::string picked = pick_file_name(
        url->pathname(), hint ? std::optional<std::string_view>(*hint) : std::nullopt, body->type);
    // The name search looks in the held folder itself.
    const auto held = system::held_path(folder->held.get());
    if (!held)
        return std::unexpected(system::os_error_text(held.error()));
    Stored stored{free_file_name(*held, picked), body->file.size(), std::move(body->type)};
    if (!folder_allowed(folder->canonical / system::path_from_utf8(stored.name)))
        return std::unexpected("outside the folders you opened");
    const auto moved = body->file.move_to(stored.name);
    if (!moved)
        return std::unexpected(moved.error());
    return stored;
}

}  // namespace

std::string media_essence(const std::optional<std::string>& content_type) {
    if (!content_type)
        return {};
    for (char c : *content_type) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 || byte > 0x7E) && byte != '\t')
            return {};
    }
    std::string_view essence = std::string_view(*content_type).substr(0, content_type->find(';'));
    while (!essence.empty() && (essence.front() == ' ' || essence.front() == '\t'))
        essence.remove_prefix(1);
    while (!essence.empty() && (essence.back() == ' ' || essence.back() == '\t'))
        essence.remove_suffix(1);
    std::string lower(essence);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

std::string download_job(std::string_view request, const scope::FolderCheck& folder_allowed,
                         std::chrono::milliseconds wait, const JobProgress& progress) {
    const auto stored = download(request, folder_allowed, wait, progress);
    if (!stored)
        return error_result(stored.error());
    Json result = Json::object();
    result["name"] = stored->name;
    result["ok"] = true;
    result["size"] = stored->size;
    result["type"] = stored->type;
    return to_json_text(result);
}

std::string download_operation(std::string_view request, const scope::FolderCheck& folder_allowed,
                               const JobProgress& progress) {
    return download_job(request, folder_allowed, kDownloadWait, progress);
}

}  // namespace orvanel::atelier
