// Download naming: any address path, name hint and media type give a name of ASCII lower-case
// letters, digits, "-" and "." that is never empty and never names a folder step.
#include <cstdlib>
#include <optional>

#include "atelier/jobs/naming.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto parts = orvanel::fuzz::split_input(data, size, 4);
    const std::optional<std::string_view> hint =
        parts[3].empty() ? std::nullopt : std::optional<std::string_view>(parts[1]);
    const std::string name = orvanel::atelier::pick_file_name(parts[0], hint, parts[2]);
    if (name.empty() || name == "." || name == "..")
        std::abort();
    for (const char c : name) {
        const bool allowed =
            (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
        if (!allowed)
            std::abort();
    }
    const std::string folded = orvanel::atelier::fold_name(parts[0]);
    if (!folded.empty() && (folded.front() == '-' || folded.back() == '-'))
        std::abort();
    return 0;
}
