/*
 * Decodes base64 in one pass: a lookup table built at compile time turns each character into six
 * bits, and a bit buffer gives out a byte whenever eight have gathered. The first rule broken ends
 * the call with nullopt, so no partial result gets out.
 */
#include "base/base64.h"

#include <array>

namespace orvanel {

namespace {

constexpr int kNotInAlphabet = -1;

constexpr std::array<int, 256> alphabet_values() {
    std::array<int, 256> values{};
    values.fill(kNotInAlphabet);
    constexpr std::string_view kAlphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (std::size_t i = 0; i < kAlphabet.size(); ++i)
        values[static_cast<unsigned char>(kAlphabet[i])] = static_cast<int>(i);
    return values;
}

constexpr std::array<int, 256> kValues = alphabet_values();

}  // namespace

std::optional<std::string> decode_base64(std::string_view text) {
    if (text.size() % 4 != 0)
        return std::nullopt;
    std::size_t padding = 0;
    // At most two "=" are taken as padding; a third stays among the digits and is refused there,
    // as in "A===".
    while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=')
        ++padding;
    const std::string_view digits = text.substr(0, text.size() - padding);
    std::string bytes;
    bytes.reserve(digits.size() / 4 * 3 + 2);
    unsigned int bits = 0;
    int bit_count = 0;
    for (const char digit : digits) {
        const int value = kValues[static_cast<unsigned char>(digit)];
        if (value == kNotInAlphabet)
            return std::nullopt;
        // Old bits shift out at the top harmlessly, since only the lowest bit_count bits are still
        // unread. "TWE=" gives 19, 22 and 4, 18 bits in all: the bytes "Ma" and two zero bits left
        // over.
        bits = (bits << 6) | static_cast<unsigned int>(value);
        bit_count += 6;
        if (bit_count >= 8) {
            bit_count -= 8;
            bytes += static_cast<char>((bits >> bit_count) & 0xff);
        }
    }
    // One or two padding characters leave four or two bits over, which must be zero.
    if ((bits & ((1u << bit_count) - 1)) != 0)
        return std::nullopt;
    return bytes;
}

}  // namespace orvanel
