/*
 * Turns the host text of a URL into its serialised form, or gives a short reason for failing.
 * parse_host is the way in: bracketed text goes to the IPv6 parser, opaque hosts are only checked
 * and percent-encoded, and other text is decoded and converted to an ASCII domain. A domain whose
 * last label looks numeric must then parse as IPv4. Addresses are rebuilt from their numbers, so
 * different spellings of one address give the same text. The forbidden-character and IPv4 checks
 * must come after the conversion, since they judge its result and not the raw input.
 */
#include <array>
#include <cstdint>

#include "base/text.h"
#include "base/url_parts.h"

namespace orvanel {
namespace {

using Ipv6 = std::array<std::uint16_t, 8>;

bool is_forbidden_host_char(unsigned char c) {
    switch (c) {
        case 0x00:
        case '\t':
        case '\n':
        case '\r':
        case ' ':
        case '#':
        case '/':
        case ':':
        case '<':
        case '>':
        case '?':
        case '@':
        case '[':
        case '\\':
        case ']':
        case '^':
        case '|':
            return true;
        default:
            return false;
    }
}

// Stricter than the host check because a domain has already been percent-decoded: a "%" still
// present, such as the one left by "%25", is refused, as are the remaining control characters and
// DEL.
bool is_forbidden_domain_char(unsigned char c) {
    return is_forbidden_host_char(c) || c <= 0x1F || c == '%' || c == 0x7F;
}

// Gives -1 both for a character that is no digit and for one too large for the radix, so '8' fails
// in octal and 'f' in decimal.
int digit_value(char c, int radix) {
    int v = -1;
    if (c >= '0' && c <= '9')
        v = c - '0';
    else if (c >= 'a' && c <= 'f')
        v = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
        v = c - 'A' + 10;
    return v < radix ? v : -1;
}

// One dotted part of an IPv4 address: decimal, 0x-hexadecimal or 0-octal. Values past 2^32 are
// capped there, since every such value fails the address anyway.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view input) {
    // An empty part is an error, which rejects "1..2". A bare "0x" is not: the prefix is removed
    // first and the empty rest yields 0.
    if (input.empty())
        return std::nullopt;
    int radix = 10;
    if (input.size() >= 2 && input[0] == '0' && (input[1] == 'x' || input[1] == 'X')) {
        input.remove_prefix(2);
        radix = 16;
    } else if (input.size() >= 2 && input[0] == '0') {
        input.remove_prefix(1);
        radix = 8;
    }
    std::uint64_t value = 0;
    for (char c : input) {
        const int d = digit_value(c, radix);
        if (d < 0)
            return std::nullopt;
        // Capping at each digit keeps the product far below the 64-bit limit however long the
        // input is. The cap, 2^33, still fails the range test in parse_ipv4, whose widest limit is
        // 2^32.
        value = std::min<std::uint64_t>(value * radix + d, std::uint64_t{1} << 33);
    }
    return value;
}

// Splits on "." and drops one empty last part (a trailing dot).
template <typename F>
bool for_each_dotted_part(std::string_view input, F&& f) {
    if (!input.empty() && input.back() == '.')
        input.remove_suffix(1);
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = input.find('.', start);
        const std::string_view part = input.substr(start, dot - start);
        if (!f(part, dot == std::string_view::npos))
            return false;
        if (dot == std::string_view::npos)
            return true;
        start = dot + 1;
    }
}

bool ends_in_number(std::string_view input) {
    if (input.empty())
        return false;
    std::string_view trimmed = input;
    if (trimmed.back() == '.') {
        if (trimmed.size() == 1)
            return false;
        trimmed.remove_suffix(1);
    }
    const std::size_t dot = trimmed.rfind('.');
    const std::string_view last = dot == std::string_view::npos ? trimmed : trimmed.substr(dot + 1);
    if (!last.empty() && last.find_first_not_of("0123456789") == std::string_view::npos) {
        return true;
    }
    return parse_ipv4_number(last).has_value();
}

std::expected<std::uint32_t, UrlFailure> parse_ipv4(std::string_view input) {
    std::array<std::uint64_t, 4> numbers{};
    std::size_t count = 0;
    bool bad = false;
    for_each_dotted_part(input, [&](std::string_view part, bool) {
        // A fifth part counts as a failure, which keeps the write to `numbers` in bounds. An empty
        // part fails too, so at least one number is stored whenever `bad` stays false.
        const auto n = count < 4 ? parse_ipv4_number(part) : std::nullopt;
        if (!n) {
            bad = true;
            return false;
        }
        numbers[count++] = *n;
        return true;
    });
    if (bad)
        return std::unexpected("invalid IPv4 address");
    for (std::size_t i = 0; i + 1 < count; ++i) {
        if (numbers[i] > 255)
            return std::unexpected("invalid IPv4 address");
    }
    const std::uint64_t last = numbers[count - 1];
    if (last >= (std::uint64_t{1} << (8 * (5 - count)))) {
        return std::unexpected("invalid IPv4 address");
    }
    std::uint64_t address = last;
    for (std::size_t i = 0; i + 1 < count; ++i)
        address += numbers[i] << (8 * (3 - i));
    return static_cast<std::uint32_t>(address);
}

std::string serialize_ipv4(std::uint32_t address) {
    std::string out;
    for (int shift = 24; shift >= 0; shift -= 8) {
        out += std::to_string((address >> shift) & 0xFFU);
        if (shift > 0)
            out += '.';
    }
    return out;
}

bool is_ascii(std::string_view s) {
    for (char c : s) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    }
    return true;
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// Reads the dotted IPv4 tail of an IPv6 address into two pieces.
bool parse_ipv4_in_ipv6(std::string_view input, std::size_t& pointer, Ipv6& address,
                        std::size_t& piece) {
    // The dotted tail takes two pieces, so it can start at piece 6 at the latest.
    if (piece > 6)
        return false;
    int numbers_seen = 0;
    while (pointer < input.size()) {
        if (numbers_seen > 0) {
            if (input[pointer] != '.' || numbers_seen >= 4)
                return false;
            ++pointer;
        }
        if (pointer >= input.size() || !is_digit(input[pointer]))
            return false;
        int value = -1;
        while (pointer < input.size() && is_digit(input[pointer])) {
            const int n = input[pointer] - '0';
            if (value == 0)
                return false;  // no leading zeros
            value = value < 0 ? n : value * 10 + n;
            if (value > 255)
                return false;
            ++pointer;
        }
        // Two numbers share a piece: the first moves up a byte when the second arrives, so 192 and
        // 168 become 0xC0A8.
        address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100 + value);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4)
            ++piece;
    }
    return numbers_seen == 4;
}

std::expected<Ipv6, UrlFailure> parse_ipv6(std::string_view input) {
    const auto fail = std::unexpected(UrlFailure("invalid IPv6 address"));
    Ipv6 address{};
    std::size_t piece = 0;
    std::optional<std::size_t> compress;
    std::size_t p = 0;
    if (p < input.size() && input[p] == ':') {
        if (input.size() < 2 || input[1] != ':')
            return fail;
        p += 2;
        // Holds the index of the first piece after the "::". Stepping over one slot makes the "::"
        // stand for at least one zero piece; the rest of the gap is opened once the end is known.
        compress = ++piece;
    }
    while (p < input.size()) {
        if (piece == 8)
            return fail;
        if (input[p] == ':') {
            if (compress)
                return fail;
            ++p;
            compress = ++piece;
            continue;
        }
        unsigned value = 0;
        std::size_t length = 0;
        while (length < 4 && p < input.size() && digit_value(input[p], 16) >= 0) {
            value = value * 0x10 + digit_value(input[p], 16);
            ++p;
            ++length;
        }
        if (p < input.size() && input[p] == '.') {
            if (length == 0)
                return fail;
            // The digits just read as hexadecimal belong to a decimal number, so step back and
            // read them again.
            p -= length;
            if (!parse_ipv4_in_ipv6(input, p, address, piece))
                return fail;
            break;
        }
        if (p < input.size() && input[p] == ':') {
            ++p;
            if (p == input.size())
                return fail;
        } else if (p < input.size()) {
            return fail;
        }
        address[piece++] = static_cast<std::uint16_t>(value);
    }
    if (compress) {
        // Moves the pieces after "::" to the end, last one first, which swaps zeros into the gap.
        // For "1::2" piece is 3 and compress 2, so one swap takes the 2 from slot 2 to slot 7.
        std::size_t swaps = piece - *compress;
        piece = 7;
        while (piece != 0 && swaps > 0) {
            std::swap(address[piece], address[*compress + swaps - 1]);
            --piece;
            --swaps;
        }
    } else if (piece != 8) {
        return fail;
    }
    return address;
}

std::string serialize_ipv6(const Ipv6& address) {
    // The first longest run of two or more zero pieces is written as "::".
    std::optional<std::size_t> compress;
    std::size_t best = 1;
    for (std::size_t i = 0; i < 8;) {
        std::size_t j = i;
        while (j < 8 && address[j] == 0)
            ++j;
        // The strict comparison keeps the earlier of two equal runs, and starting from 1 leaves a
        // lone zero piece written as "0".
        if (j - i > best) {
            best = j - i;
            compress = i;
        }
        i = j == i ? i + 1 : j;
    }
    static constexpr std::string_view kHex = "0123456789abcdef";
    std::string out = "[";
    for (std::size_t i = 0; i < 8; ++i) {
        if (compress && i == *compress) {
            // A piece before the run has already written its own colon, so one more completes the
            // "::"; at the start both are needed.
            out += i == 0 ? "::" : ":";
            i += best - 1;
            continue;
        }
        const std::uint16_t v = address[i];
        bool started = false;
        for (int shift = 12; shift >= 0; shift -= 4) {
            const unsigned nibble = (v >> shift) & 0xFU;
            if (nibble != 0 || started || shift == 0) {
                out += kHex[nibble];
                started = true;
            }
        }
        if (i != 7)
            out += ':';
    }
    out += ']';
    return out;
}

std::expected<std::string, UrlFailure> parse_opaque_host(std::string_view input) {
    for (char c : input) {
        if (is_forbidden_host_char(static_cast<unsigned char>(c))) {
            return std::unexpected("forbidden host code point");
        }
    }
    std::string out;
    append_percent_encoded(out, input, EncodeSet::c0_control);
    return out;
}

}  // namespace

std::expected<std::string, UrlFailure> parse_host(std::string_view input, bool is_opaque) {
    if (!input.empty() && input.front() == '[') {
        if (input.size() < 2 || input.back() != ']')
            return std::unexpected("invalid IPv6 address");
        const auto address = parse_ipv6(input.substr(1, input.size() - 2));
        if (!address)
            return std::unexpected(address.error());
        return serialize_ipv6(*address);
    }
    if (is_opaque)
        return parse_opaque_host(input);
    std::string domain =
        input.find('%') == std::string_view::npos ? std::string(input) : percent_decode(input);
    // Decoding can yield any bytes, while domain_to_ascii works on valid UTF-8.
    if (!is_ascii(domain))
        domain = repair_utf8(domain);
    auto ascii = domain_to_ascii(std::move(domain));
    if (!ascii)
        return ascii;
    // Checked after the conversion because decoding can produce forbidden characters: "a%2Fb" has
    // become "a/b" by now.
    for (char c : *ascii) {
        if (is_forbidden_domain_char(static_cast<unsigned char>(c))) {
            return std::unexpected("forbidden domain code point");
        }
    }
    if (ends_in_number(*ascii)) {
        const auto address = parse_ipv4(*ascii);
        if (!address)
            return std::unexpected(address.error());
        return serialize_ipv4(*address);
    }
    return ascii;
}

}  // namespace orvanel
