// The Unicode tables the program takes from the system rather than carrying its own: case
// mapping and IDNA.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace orvanel::system {

// Valid UTF-8 text lower-cased with the system's Unicode case mapping (Unicode's full mapping
// where the system has it).
std::string lower_case_utf8(std::string_view valid);

// The simple (one to one) lower-case mapping of one code point, the same in every locale.
char32_t lower_case_scalar(char32_t c);

enum class IdnaFailure {
    unavailable,  // the system has no IDNA tables to ask
    invalid,      // the name breaks the rules
};

// UTS 46 ToASCII of a valid UTF-8 domain with the settings browsers use: non-transitional, the
// joiner and bidi checks on, the hyphen and DNS length checks off, no STD3 rules.
// The result is empty when every code point of the name maps to nothing.
std::expected<std::string, IdnaFailure> uts46_to_ascii(std::string_view domain);

}  // namespace orvanel::system
