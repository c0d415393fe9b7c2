// Domain to ASCII. Non-ASCII domains go through UTS 46 processing with the settings browsers use:
// non-transitional, joiner and bidi checks on, hyphen and DNS length checks off, no STD3 rules.
#include <array>

#include "base/url_parts.h"
#include "system/unicode.h"

namespace orvanel {
namespace {

bool is_ascii(std::string_view s) {
    for (char c : s) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    }
    return true;
}

// Where the UTS 46 table browsers follow now differs from the one in ICU's data (Unicode 15.0):
// capitals whose lower case came after Unicode 3.2 are mapped instead of refused, the capital
// sharp s maps to "ß", five compatibility ideographs map to their canonical forms, and some
// default-ignorable fillers are dropped instead of refused. Returns 0 for "drop", the code point
// itself when nothing changed.
char32_t newer_mapping(char32_t c) {
    if (c >= 0x10A0 && c <= 0x10C5)
        return c - 0x10A0 + 0x2D00;  // Georgian Asomtavruli
    switch (c) {
        case 0x10C7:
            return 0x2D27;
        case 0x10CD:
            return 0x2D2D;
        case 0x04C0:
            return 0x04CF;
        case 0x2132:
            return 0x214E;
        case 0x2183:
            return 0x2184;
        case 0x1E9E:
            return 0x00DF;
        case 0x2F868:
            return 0x36FC;
        case 0x2F874:
            return 0x5F53;
        case 0x2F91F:
            return 0x243AB;
        case 0x2F95F:
            return 0x7AEE;
        case 0x2F9BF:
            return 0x45D7;
        case 0x115F:
        case 0x1160:
        case 0x17B4:
        case 0x17B5:
        case 0x3164:
        case 0xFFA0:
            return 0;
        default:
            break;
    }
    if (c >= 0x1D173 && c <= 0x1D17A)
        return 0;
    return c;
}

void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// `domain` is valid UTF-8 (the parser repairs its input).
std::string apply_newer_mappings(std::string_view domain) {
    std::string out;
    out.reserve(domain.size());
    for (std::size_t i = 0; i < domain.size();) {
        const auto b0 = static_cast<unsigned char>(domain[i]);
        const std::size_t len = b0 < 0x80 ? 1 : b0 < 0xE0 ? 2 : b0 < 0xF0 ? 3 : 4;
        char32_t c = len == 1 ? b0 : b0 & (0xFFU >> (len + 1));
        for (std::size_t k = 1; k < len && i + k < domain.size(); ++k) {
            c = (c << 6) | (static_cast<unsigned char>(domain[i + k]) & 0x3FU);
        }
        const char32_t mapped = newer_mapping(c);
        if (mapped == c) {
            out.append(domain.substr(i, len));
        } else if (mapped != 0) {
            append_utf8(out, mapped);
        }
        i += len;
    }
    return out;
}

}  // namespace

std::expected<std::string, UrlFailure> domain_to_ascii(std::string domain) {
    // Browsers leave ASCII domains to DNS: they are lower-cased, not checked as IDNA, even with
    // "xn--" labels.
    if (is_ascii(domain)) {
        for (char& c : domain) {
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c + 32);
        }
        return domain;
    }
    domain = apply_newer_mappings(domain);
    auto ascii = system::uts46_to_ascii(domain);
    if (!ascii && ascii.error() == system::IdnaFailure::unavailable)
        return std::unexpected("IDNA unavailable");
    if (!ascii)
        return std::unexpected("invalid domain");
    if (ascii->empty())
        return std::unexpected("empty host");
    return std::move(*ascii);
}

}  // namespace orvanel
