/*
 * Escapes bytes for the different parts of a URL and turns %XX back into bytes. The rules in
 * in_set are worked out once, at compile time, into a table with one bit per set, so
 * needs_encoding is a table read and a shift. The string form of append_percent_encoded copies the
 * stretches between escaped bytes whole and hands each byte to escape to the char form. Decoding
 * does not use the table.
 */
#include <array>

#include "base/url_parts.h"

namespace orvanel {
namespace {

constexpr bool has(std::string_view chars, unsigned char c) {
    return chars.find(static_cast<char>(c)) != std::string_view::npos;
}

constexpr bool in_set(EncodeSet set, unsigned char c) {
    // Bytes above 0x7E are in every set, so UTF-8 is escaped byte by byte: C3 A9 becomes "%C3%A9".
    if (c < 0x20 || c > 0x7E)
        return true;
    switch (set) {
        case EncodeSet::c0_control:
            return false;
        case EncodeSet::fragment:
            return has(" \"<>`", c);
        case EncodeSet::query:
            return has(" \"#<>", c);
        case EncodeSet::special_query:
            return in_set(EncodeSet::query, c) || c == '\'';
        case EncodeSet::path:
            return in_set(EncodeSet::query, c) || has("?^`{}", c);
        case EncodeSet::userinfo:
            return in_set(EncodeSet::path, c) || has("/:;=@[\\]^|", c);
        // '%' is in this set alone: "%20" becomes "%2520" here, while the other sets leave
        // existing escapes as they are.
        case EncodeSet::component:
            return in_set(EncodeSet::userinfo, c) || has("$%&+,", c);
    }
    return true;
}

// Bit n of kSets[c] is set when byte c belongs to the set with value n.
constexpr std::array<std::uint8_t, 256> make_sets() {
    std::array<std::uint8_t, 256> sets{};
    for (int c = 0; c < 256; ++c) {
        for (int s = 0; s <= static_cast<int>(EncodeSet::component); ++s) {
            if (in_set(static_cast<EncodeSet>(s), static_cast<unsigned char>(c))) {
                // The seven sets use bits 0 to 6; a ninth set would not fit the byte. '#' is in
                // query, special_query, path, userinfo and component, which gives 0x7C.
                sets[c] |= static_cast<std::uint8_t>(1U << s);
            }
        }
    }
    return sets;
}

constexpr std::array<std::uint8_t, 256> kSets = make_sets();
constexpr std::string_view kHex = "0123456789ABCDEF";

int hex_value(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

}  // namespace

bool needs_encoding(unsigned char c, EncodeSet set) {
    return (kSets[c] >> static_cast<int>(set)) & 1U;
}

void append_percent_encoded(std::string& out, char c, EncodeSet set) {
    // A plain char may be negative, which would index outside kSets and kHex.
    const auto b = static_cast<unsigned char>(c);
    if (needs_encoding(b, set)) {
        out += '%';
        out += kHex[b >> 4];
        out += kHex[b & 0xF];
    } else {
        out += c;
    }
}

void append_percent_encoded(std::string& out, std::string_view bytes, EncodeSet set) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (needs_encoding(static_cast<unsigned char>(bytes[i]), set)) {
            out.append(bytes.substr(start, i - start));
            append_percent_encoded(out, bytes[i], set);
            start = i + 1;
        }
    }
    out.append(bytes.substr(start));
}

std::string percent_decode(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Both digits must exist, so a "%4" at the end is copied as it is. A '%' without two hex
        // digits is copied alone and the scan goes on with the next byte: "%%41" gives "%A".
        if (bytes[i] == '%' && i + 2 < bytes.size()) {
            const int hi = hex_value(bytes[i + 1]);
            const int lo = hex_value(bytes[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out += static_cast<char>(hi * 16 + lo);
                i += 2;
                continue;
            }
        }
        out += bytes[i];
    }
    return out;
}

}  // namespace orvanel
