/*
 * Reads a version text into a Semver and puts two of them in order. parse_semver cuts off the
 * build part, then the pre-release, and what is left must be three numbers; a bad part anywhere
 * refuses the whole text. compare_semver relies on what parsing has ensured, above all that
 * numeric pre-release identifiers have no leading zeros. The build part is kept but not compared,
 * so "1.0.0+a" and "1.0.0+b" rank as equal.
 */
#include "base/semver.h"

#include <algorithm>
#include <charconv>
#include <tuple>

namespace orvanel {
namespace {

bool is_identifier_char(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

bool all_digits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A numeric part: digits only, no leading zero unless it is "0", fits in 64 bits.
std::optional<std::uint64_t> parse_number(std::string_view text) {
    if (!all_digits(text) || (text.size() > 1 && text[0] == '0')) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars reports a number beyond 64 bits as an error, so it is refused rather than
    // wrapped.
    if (error != std::errc{} || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// Keeps empty parts, so "1..2" gives three and the callers can refuse the middle one. The views
// point into `text` and live no longer than it does.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        std::size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end - start));
        if (end == std::string_view::npos) {
            return parts;
        }
        start = end + 1;
    }
}

// Dot-separated identifiers; pre-release numeric identifiers may not have leading zeros.
std::optional<std::vector<std::string>> parse_identifiers(std::string_view text,
                                                          bool numeric_rules) {
    std::vector<std::string> identifiers;
    for (std::string_view part : split(text, '.')) {
        if (part.empty() || !std::all_of(part.begin(), part.end(), is_identifier_char)) {
            return std::nullopt;
        }
        // With the rules on, "rc.01" is refused but "rc.0" and "rc.0a" pass; a build part may hold
        // "01".
        if (numeric_rules && all_digits(part) && part.size() > 1 && part[0] == '0') {
            return std::nullopt;
        }
        identifiers.emplace_back(part);
    }
    return identifiers;
}

// Numbers are compared as text, so they may be longer than any integer type holds: "9" comes
// before "10" by its length.
std::strong_ordering compare_identifier(const std::string& a, const std::string& b) {
    bool a_numeric = all_digits(a);
    bool b_numeric = all_digits(b);
    if (a_numeric && b_numeric) {
        // Without leading zeros, a longer number is a larger one.
        if (a.size() != b.size()) {
            return a.size() <=> b.size();
        }
        return a.compare(b) <=> 0;
    }
    if (a_numeric != b_numeric) {
        // A number ranks below any identifier with a letter or hyphen: "1" before "alpha".
        return a_numeric ? std::strong_ordering::less : std::strong_ordering::greater;
    }
    return a.compare(b) <=> 0;
}

}  // namespace

std::optional<Semver> parse_semver(std::string_view text) {
    Semver version;
    // The build part goes first because it may contain hyphens: "1.0.0+a-b" has no pre-release.
    std::size_t plus = text.find('+');
    if (plus != std::string_view::npos) {
        auto build = parse_identifiers(text.substr(plus + 1), false);
        if (!build) {
            return std::nullopt;
        }
        version.build = std::move(*build);
        text = text.substr(0, plus);
    }
    // The first hyphen separates; later ones belong to the identifiers, as in "1.0.0-a-b".
    std::size_t minus = text.find('-');
    if (minus != std::string_view::npos) {
        auto prerelease = parse_identifiers(text.substr(minus + 1), true);
        if (!prerelease) {
            return std::nullopt;
        }
        version.prerelease = std::move(*prerelease);
        text = text.substr(0, minus);
    }
    std::vector<std::string_view> core = split(text, '.');
    if (core.size() != 3) {
        return std::nullopt;
    }
    auto major = parse_number(core[0]);
    auto minor = parse_number(core[1]);
    auto patch = parse_number(core[2]);
    if (!major || !minor || !patch) {
        return std::nullopt;
    }
    version.major = *major;
    version.minor = *minor;
    version.patch = *patch;
    return version;
}

std::strong_ordering compare_semver(const Semver& a, const Semver& b) {
    if (auto order = std::tie(a.major, a.minor, a.patch) <=> std::tie(b.major, b.minor, b.patch);
        std::is_neq(order)) {
        return order;
    }
    // A pre-release comes before the release it leads to.
    if (a.prerelease.empty() || b.prerelease.empty()) {
        // false orders before true, so the side that has a pre-release is the lesser; two releases
        // come out equal.
        return a.prerelease.empty() <=> b.prerelease.empty();
    }
    std::size_t common = std::min(a.prerelease.size(), b.prerelease.size());
    for (std::size_t i = 0; i < common; ++i) {
        if (auto order = compare_identifier(a.prerelease[i], b.prerelease[i]); std::is_neq(order)) {
            return order;
        }
    }
    // With all shared identifiers equal, the shorter list comes first: "alpha" before "alpha.1".
    return a.prerelease.size() <=> b.prerelease.size();
}

}  // namespace orvanel
