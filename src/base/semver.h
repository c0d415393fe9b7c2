// Semantic versions (semver.org 2.0.0): reading and precedence.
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
    std::vector<std::string> build;       // after "+"; ignored by precedence
};

// The version `text` names, or nullopt when it is not a semantic version.
std::optional<Semver> parse_semver(std::string_view text);

// Precedence order: build metadata does not take part, so two versions that differ only there
// compare equal.
std::strong_ordering compare_semver(const Semver& a, const Semver& b);

}  // namespace orvanel
