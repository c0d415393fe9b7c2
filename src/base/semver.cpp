#include "base/semver.h"

#include <algorithm>
#include <charconv>
#include <tuple>

namespace orvanel {

namespace {

bool is_digits(std::string_view text) {
    return !text.empty() && std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
}

bool is_identifier_char(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-';
}

// A numeric part: digits without a leading zero (a lone "0" is fine), fitting 64 bits.
std::optional<std::uint64_t> parse_number(std::string_view text) {
    if (!is_digits(text) || (text.size() > 1 && text.front() == '0'))
        return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

std::vector<std::string_view> split_dots(std::string_view text) {
    std::vector<std::string_view> parts;
    for (std::size_t start = 0;;) {
        const std::size_t dot = text.find('.', start);
        parts.push_back(text.substr(start, dot - start));
        if (dot == std::string_view::npos)
            return parts;
        start = dot + 1;
    }
}

// Identifiers of a pre-release or build part: non-empty, [0-9A-Za-z-]; pre-release numbers
// also may not have leading zeros.
bool valid_identifiers(const std::vector<std::string_view>& identifiers, bool numeric_rule) {
    return std::ranges::all_of(identifiers, [&](std::string_view id) {
        if (id.empty() || !std::ranges::all_of(id, is_identifier_char))
            return false;
        return !numeric_rule || !is_digits(id) || id.size() == 1 || id.front() != '0';
    });
}

std::strong_ordering compare_identifier(std::string_view a, std::string_view b) {
    const bool a_numeric = is_digits(a);
    const bool b_numeric = is_digits(b);
    if (a_numeric && b_numeric) {
        // Without leading zeros the longer number is the larger one, so no overflow can occur.
        if (a.size() != b.size())
            return a.size() <=> b.size();
        return a <=> b;
    }
    if (a_numeric != b_numeric)
        return a_numeric ? std::strong_ordering::less : std::strong_ordering::greater;
    return a <=> b;
}

}  // namespace

std::optional<Semver> parse_semver(std::string_view text) {
    Semver version;
    const std::size_t plus = text.find('+');
    if (plus != std::string_view::npos) {
        const auto identifiers = split_dots(text.substr(plus + 1));
        if (!valid_identifiers(identifiers, false))
            return std::nullopt;
        version.build.assign(identifiers.begin(), identifiers.end());
        text = text.substr(0, plus);
    }
    const std::size_t dash = text.find('-');
    if (dash != std::string_view::npos) {
        const auto identifiers = split_dots(text.substr(dash + 1));
        if (!valid_identifiers(identifiers, true))
            return std::nullopt;
        version.prerelease.assign(identifiers.begin(), identifiers.end());
        text = text.substr(0, dash);
    }
    const auto numbers = split_dots(text);
    if (numbers.size() != 3)
        return std::nullopt;
    const auto major = parse_number(numbers[0]);
    const auto minor = parse_number(numbers[1]);
    const auto patch = parse_number(numbers[2]);
    if (!major || !minor || !patch)
        return std::nullopt;
    version.major = *major;
    version.minor = *minor;
    version.patch = *patch;
    return version;
}

std::strong_ordering compare_semver(const Semver& a, const Semver& b) {
    if (const auto order =
            std::tie(a.major, a.minor, a.patch) <=> std::tie(b.major, b.minor, b.patch);
        order != 0) {
        return order;
    }
    if (a.prerelease.empty() != b.prerelease.empty()) {
        // A release outranks every pre-release of the same numbers.
        return a.prerelease.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
    }
    const std::size_t shared = std::min(a.prerelease.size(), b.prerelease.size());
    for (std::size_t i = 0; i < shared; ++i) {
        if (const auto order = compare_identifier(a.prerelease[i], b.prerelease[i]); order != 0) {
            return order;
        }
    }
    return a.prerelease.size() <=> b.prerelease.size();
}

}  // namespace orvanel
