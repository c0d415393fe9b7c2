// Semantic versions: reading never crashes, and precedence is a strict weak order (irreflexive,
// antisymmetric, transitive for "less" and for "equal").
#include <compare>
#include <cstdlib>

#include "base/semver.h"
#include "fuzz_input.h"

namespace {

// Comparing 0 with the order swaps less and greater and leaves equal as it is.
std::strong_ordering reversed(std::strong_ordering order) {
    return 0 <=> order;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto parts = orvanel::fuzz::split_input(data, size, 3);
    const auto a = orvanel::parse_semver(parts[0]);
    const auto b = orvanel::parse_semver(parts[1]);
    const auto c = orvanel::parse_semver(parts[2]);
    // The laws below are about versions, so a run tests them only when all three parts parse.
    if (!a || !b || !c)
        return 0;
    using orvanel::compare_semver;
    if (compare_semver(*a, *a) != std::strong_ordering::equal)
        std::abort();
    const auto ab = compare_semver(*a, *b);
    const auto bc = compare_semver(*b, *c);
    const auto ac = compare_semver(*a, *c);
    // Swapping the arguments must flip the answer: when a is less than b, b must be greater than
    // a.
    if (compare_semver(*b, *a) != reversed(ab))
        std::abort();
    // Only this one chain, a before b before c, is tested; other arrangements come from other
    // inputs.
    if (ab == std::strong_ordering::less && bc == std::strong_ordering::less &&
        ac != std::strong_ordering::less)
        std::abort();
    if (ab == std::strong_ordering::equal && bc == std::strong_ordering::equal &&
        ac != std::strong_ordering::equal)
        std::abort();
    return 0;
}
