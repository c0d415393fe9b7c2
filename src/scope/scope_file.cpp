#include "scope/scope_file.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>
#include <system_error>

#include "base/json.h"
#include "base/text.h"
#include "system/atomic_file.h"
#include "system/os_error.h"
#include "system/path_text.h"
#include "system/regular_file.h"

namespace orvanel::scope {
namespace {

constexpr int kFormatVersion = 1;
constexpr std::string_view kAsideSuffix = ".corrupt";

struct KindName {
    PickKind kind;
    std::string_view name;
};
constexpr std::array<KindName, 3> kKindNames = {{
    {PickKind::folder_recursive, "recursive"},
    {PickKind::folder_children, "children"},
    {PickKind::file, "file"},
}};

// The store holds a few KiB; anything much larger is not one this program wrote.
constexpr std::size_t kStoreLimit = 1024 * 1024;

// Path names are bytes on POSIX; the few that are not UTF-8 cannot be JSON strings and travel as
// hex.
std::string to_hex(std::string_view bytes) {
    constexpr std::string_view kDigits = "0123456789abcdef";
    std::string hex;
    for (const unsigned char byte : bytes) {
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 0xf];
    }
    return hex;
}

std::optional<std::string> from_hex(std::string_view hex) {
    auto value = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        return -1;
    };
    if (hex.size() % 2 != 0)
        return std::nullopt;
    std::string bytes;
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int high = value(hex[i]);
        const int low = value(hex[i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        bytes += static_cast<char>(high * 16 + low);
    }
    return bytes;
}

Json to_json(const Pick& pick) {
    Json entry = Json::object();
    const auto* const kind = std::find_if(kKindNames.begin(), kKindNames.end(),
                                          [&](const KindName& k) { return k.kind == pick.kind; });
    entry["kind"] = std::string(kind->name);
    const std::string bytes = system::path_to_utf8(pick.path);
    if (repair_utf8(bytes) == bytes)
        entry["path"] = bytes;
    else
        entry["path_hex"] = to_hex(bytes);
    return entry;
}

std::optional<Pick> pick_from(const Json& entry) {
    const std::string* kind_name = string_member(entry, "kind");
    if (kind_name == nullptr)
        return std::nullopt;
    const auto* const kind = std::find_if(kKindNames.begin(), kKindNames.end(),
                                          [&](const KindName& k) { return k.name == *kind_name; });
    if (kind == kKindNames.end())
        return std::nullopt;

    std::optional<std::string> bytes;
    if (const std::string* text = string_member(entry, "path")) {
        bytes = *text;
    } else if (const std::string* hex = string_member(entry, "path_hex")) {
        bytes = from_hex(*hex);
    }
    if (!bytes || bytes->find('\0') != std::string::npos)
        return std::nullopt;
    std::filesystem::path path = system::path_from_utf8(*bytes);
    if (!path.is_absolute())
        return std::nullopt;
    return Pick{std::move(path), kind->kind};
}

// Any entry that is not understood makes the whole file suspect: a half-read scope could
// otherwise be saved back and lose the rest for good.
std::optional<std::vector<Pick>> parse_picks(std::string_view text) {
    const Json document = parse_or_null(text);
    const Json* version = member_of_type(document, "version", Json::value_t::number_unsigned);
    const Json* entries = member_of_type(document, "picks", Json::value_t::array);
    if (version == nullptr || *version != kFormatVersion || entries == nullptr)
        return std::nullopt;
    std::vector<Pick> picks;
    for (const Json& entry : *entries) {
        auto pick = pick_from(entry);
        if (!pick)
            return std::nullopt;
        picks.push_back(std::move(*pick));
    }
    return picks;
}

// Renames `file` to the first free name among FILE.corrupt, FILE.corrupt-1, ... so that an
// earlier file set aside is never replaced.
std::expected<void, std::string> set_aside(const std::filesystem::path& file) {
    for (int attempt = 0;; ++attempt) {
        std::filesystem::path aside = file;
        aside += std::string(kAsideSuffix);
        if (attempt > 0)
            aside += "-" + std::to_string(attempt);
        std::error_code error;
        if (std::filesystem::exists(std::filesystem::symlink_status(aside, error)))
            continue;
        std::filesystem::rename(file, aside, error);
        if (error)
            return std::unexpected("could not set aside " + system::path_to_utf8(file) + ": " +
                                   system::os_error_text(error));
        return {};
    }
}

// A temporary file left by a run that stopped between writing and renaming holds nothing the
// real file lacks.
void remove_leftover_temporaries(const std::filesystem::path& file) {
    const std::string prefix = system::atomic_temporary_prefix(file);
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(file.parent_path(), error)) {
        if (system::path_to_utf8(entry.path().filename()).starts_with(prefix))
            std::filesystem::remove(entry.path(), error);
    }
}

template <class Error>
std::expected<void, std::string> failure(const std::filesystem::path& file, const Error& error) {
    return std::unexpected("could not save " + system::path_to_utf8(file) + ": " +
                           system::os_error_text(error));
}

}  // namespace

std::expected<std::vector<Pick>, std::string> load_picks(const std::filesystem::path& file) {
    remove_leftover_temporaries(file);
    const auto bytes = system::read_regular_file(file, kStoreLimit);
    if (!bytes && bytes.error() == std::errc::no_such_file_or_directory)
        return std::vector<Pick>{};
    if (bytes) {
        if (auto picks = parse_picks(*bytes))
            return std::move(*picks);
    }
    auto aside = set_aside(file);
    if (!aside)
        return std::unexpected(aside.error());
    return std::vector<Pick>{};
}

std::expected<void, std::string> save_picks(const std::filesystem::path& file,
                                            const std::vector<Pick>& picks) {
    std::error_code created;
    std::filesystem::create_directories(file.parent_path(), created);
    if (created)
        return failure(file, created);

    Json entries = Json::array();
    for (const auto& pick : picks)
        entries.push_back(to_json(pick));
    Json document = Json::object();
    document["picks"] = std::move(entries);
    document["version"] = kFormatVersion;
    const std::string text = to_json_text(document) + "\n";
    // A store that loading would set aside is not written: the picks already saved stay.
    if (text.size() > kStoreLimit)
        return failure(file, std::make_error_code(std::errc::file_too_large));

    // Readable by the user alone: the picks tell which folders the user works in.
    const auto written = system::write_file_atomically(
        file, text, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    if (!written)
        return failure(file, written.error().error);
    return {};
}

}  // namespace orvanel::scope
