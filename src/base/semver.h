// Semantic versions (MAJOR.MINOR.PATCH with optional pre-release and build parts) and their
// precedence order.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvanel {

struct Semver {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::vector<std::string> prerelease;  // dot-separated identifiers after "-"
    std::vector<std::string> build;       // after "+"; takes no part in precedence
};

// The version `text` names in the strict semantic-version grammar, or nullopt.
std::optional<Semver> parse_semver(std::string_view text);

// Precedence: numbers first, then a pre-release sorts before its release; pre-release
// identifiers compare numerically when both are numeric, a numeric one before an alphanumeric
// one, otherwise by ASCII order, and a longer list wins when all shared identifiers are equal.
std::strong_ordering compare_semver(const Semver& a, const Semver& b);

}  // namespace orvanel
