/*
 * Turns a web address, an optional name hint and a media type into a short ASCII file name, and
 * finds a variant of a name that a folder does not hold yet. A name is split into stem and
 * extension before folding, because folding would turn the dot into a dash. The stem is
 * lower-cased, then folded, and the media type supplies an extension only when the name has none.
 * The tables are constant and the functions share no other state; only the search for a free name
 * looks at the disk.
 */
#include "atelier/jobs/naming.h"

#include <array>
#include <utility>

#include "base/text.h"
#include "base/url.h"
#include "system/folder_entry.h"
#include "system/path_text.h"
#include "system/unicode.h"

namespace orvanel::atelier {
namespace {

constexpr std::string_view kDefaultBase = "fichier";
// Counted in bytes, which equal characters here because the name is already ASCII when it is cut,
// so no UTF-8 sequence can be split.
constexpr std::size_t kMaxNameLength = 120;
constexpr std::size_t kMaxExtensionLength = 5;

// Both ends of the range are included. The text is looked up after lower-casing, so the table
// needs no capitals: "É" arrives as U+00E9 and falls in the range that gives "e".
struct Folding {
    char32_t first;
    char32_t last;
    std::string_view ascii;
};

// The ranges do not overlap, so their order does not matter. U+00F7, the division sign, sits
// between two "o" and "u" neighbours and is left out on purpose of the ranges, so it becomes a
// separator.
constexpr std::array<Folding, 13> kFoldings = {{
    {0x00DF, 0x00DF, "ss"},
    {0x00E0, 0x00E5, "a"},
    {0x00E6, 0x00E6, "ae"},
    {0x00E7, 0x00E7, "c"},
    {0x00E8, 0x00EB, "e"},
    {0x00EC, 0x00EF, "i"},
    {0x00F1, 0x00F1, "n"},
    {0x00F2, 0x00F6, "o"},
    {0x00F8, 0x00F8, "o"},
    {0x00F9, 0x00FC, "u"},
    {0x00FD, 0x00FD, "y"},
    {0x00FF, 0x00FF, "y"},
    {0x0153, 0x0153, "oe"},
}};

struct MediaExtension {
    std::string_view media_type;
    std::string_view extension;
};

constexpr std::array<MediaExtension, 14> kMediaExtensions = {{
    {"text/csv", "csv"},
    {"image/png", "png"},
    {"image/gif", "gif"},
    {"text/html", "html"},
    {"video/mp4", "mp4"},
    {"image/jpeg", "jpg"},
    {"image/webp", "webp"},
    {"image/avif", "avif"},
    {"text/plain", "txt"},
    {"audio/mpeg", "mp3"},
    {"image/svg+xml", "svg"},
    {"application/pdf", "pdf"},
    {"application/zip", "zip"},
    {"application/json", "json"},
}};

bool is_ascii_alnum(char32_t c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

char ascii_lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The text after the last dot, when that dot is not the first character and the text is 1 to
// 5 ASCII letters or digits.
std::optional<std::size_t> extension_dot(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0)
        return std::nullopt;
    // In "archive.tar.gz" only "gz" counts and the earlier dot stays in the stem, giving
    // "archive-tar.gz". In "v1.backup" the six letters are too many, so the whole text is folded
    // to "v1-backup".
    const std::string_view extension = name.substr(dot + 1);
    if (extension.empty() || extension.size() > kMaxExtensionLength)
        return std::nullopt;
    for (char c : extension)
        if (!is_ascii_alnum(static_cast<unsigned char>(c)))
            return std::nullopt;
    return dot;
}

// The full lower-case mapping of one character. The simple mapping differs from it only for
// U+0130, whose full mapping is two characters; Greek final sigma (the one context-dependent
// case) is a separator either way. Unlike lower_case this does not depend on the locale.
void append_lower(char32_t c, std::u32string& out) {
    if (c == 0x0130) {
        out.push_back(U'i');
        out.push_back(0x0307);
        return;
    }
    out.push_back(system::lower_case_scalar(c));
}

std::optional<std::string_view> folded(char32_t c) {
    for (const Folding& folding : kFoldings)
        if (c >= folding.first && c <= folding.last)
            return folding.ascii;
    return std::nullopt;
}

// Adding nothing to an empty slug or after a dash collapses runs and prevents a leading dash; one
// trailing dash can remain, which fold_name trims.
void append_separator(std::string& slug) {
    if (!slug.empty() && slug.back() != '-')
        slug.push_back('-');
}

std::string_view trim_dashes(std::string_view text) {
    while (!text.empty() && text.front() == '-')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == '-')
        text.remove_suffix(1);
    return text;
}

// Returns a view into its arguments, still percent-encoded. A hint that is blank after trimming
// counts as absent, and a path ending in "/" gives empty text, which leads to the default base.
std::string_view base_text(std::string_view url_path, std::optional<std::string_view> hint) {
    if (hint && !trim_unicode(repair_utf8(*hint)).empty())
        return *hint;
    if (!url_path.starts_with('/'))
        return {};
    // The cut comes before percent-decoding, so an encoded slash stays inside the last segment:
    // "/x/a%2Fb.png" ends up as "a-b.png".
    return url_path.substr(url_path.rfind('/') + 1);
}

// An extension already in the name wins over the media type. The comparison is exact, so the type
// must come lower-cased and without parameters; an unlisted type leaves the name as it is.
std::string with_media_extension(std::string name, std::string_view media_type) {
    if (extension_dot(name))
        return name;
    for (const MediaExtension& row : kMediaExtensions) {
        if (row.media_type == media_type) {
            name.push_back('.');
            name.append(row.extension);
            break;
        }
    }
    return name;
}

// A link counts as there, whatever it points at.
bool exists_in(const std::filesystem::path& folder, const std::string& name) {
    return system::occupied(folder / system::path_from_utf8(name));
}

}  // namespace

// "Été 2024!" becomes "ete-2024". Accents are folded only as single characters: an "e" followed by
// a combining U+0301 gives "e" and a separator.
std::string fold_name(std::string_view text) {
    std::u32string lower;
    for (const char32_t c : utf8_scalars(repair_utf8(text)))
        append_lower(c, lower);
    std::string slug;
    for (char32_t c : lower) {
        if (is_ascii_alnum(c)) {
            slug.push_back(static_cast<char>(c));
        } else if (const auto ascii = folded(c)) {
            slug.append(*ascii);
        } else {
            append_separator(slug);
        }
    }
    return std::string(trim_dashes(slug));
}

std::string pick_file_name(std::string_view url_path, std::optional<std::string_view> hint,
                           std::string_view media_type) {
    // Repair follows decoding because percent escapes can produce bytes that are not valid UTF-8.
    // The stem below is a view into this string, so it must stay unchanged while the stem is in
    // use.
    const std::string decoded = repair_utf8(percent_decode(base_text(url_path, hint)));
    std::string_view stem = decoded;
    std::string extension;
    if (const auto dot = extension_dot(decoded)) {
        stem = std::string_view(decoded).substr(0, *dot);
        for (char c : std::string_view(decoded).substr(*dot + 1))
            extension.push_back(ascii_lower(c));
    }
    const std::string slug = fold_name(stem);
    if (slug.empty() && extension.empty())
        return with_media_extension(std::string(kDefaultBase), media_type);

    // An extension can survive without a usable stem: "---.PNG" becomes "fichier.png".
    std::string name = slug.empty() ? std::string(kDefaultBase) : slug;
    if (!extension.empty())
        name += "." + extension;
    if (name.size() > kMaxNameLength)
        name.resize(kMaxNameLength);
    // The cut can land just after a dash. The loop stops before the name is empty, since it begins
    // with a letter or digit.
    while (name.back() == '-')
        name.pop_back();
    return with_media_extension(std::move(name), media_type);
}

std::string free_file_name(const std::filesystem::path& folder, const std::string& name) {
    if (!exists_in(folder, name))
        return name;
    // Unlike extension_dot, this accepts a suffix of any length. With "photo.png" and
    // "photo-2.png" taken the answer is "photo-3.png"; ".env" has no suffix and becomes ".env-2".
    const std::size_t dot = name.rfind('.');
    const bool has_suffix = dot != std::string::npos && dot != 0;
    const std::string stem = has_suffix ? name.substr(0, dot) : name;
    const std::string suffix = has_suffix ? name.substr(dot) : std::string();
    for (unsigned long long n = 2;; ++n) {
        std::string candidate = stem;
        candidate.append("-").append(std::to_string(n)).append(suffix);
        if (!exists_in(folder, candidate))
            return candidate;
    }
}

// The case is kept, so "a.PDF" gives "PDF"; a name without a dot, or with its last dot at either
// end, gives empty text.
std::string extension_of(const std::filesystem::path& path) {
    const std::string name = system::path_to_utf8(path.filename());
    const auto dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0)
        return {};
    return name.substr(dot + 1);
}

}  // namespace orvanel::atelier
