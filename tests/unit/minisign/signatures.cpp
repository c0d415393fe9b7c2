/*
 * Turns hex and base64 text into raw signature bytes, shifts S by multiples of the group order,
 * and packs the result back into text. The longest path is with_changed_signature: it undoes the
 * outer base64, splits the text into lines, undoes the base64 of one line, hands its last 64 bytes
 * to the callback, and then repeats the encodings in reverse order. Bad base64 and wrong lengths
 * are reported as non-fatal test failures, so the functions still return a value and the calling
 * test goes on.
 */
#include "signatures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <vector>

#include "base/base64.h"

namespace orvanel::update::testing {

namespace {

// L, least significant byte first.
constexpr unsigned char kOrder[32] = {
    0xed, 0xd3, 0xf5, 0x5c, 0x1a, 0x63, 0x12, 0x58, 0xd6, 0x9c, 0xf7, 0xa2, 0xde, 0xf9, 0xde, 0x14,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10,
};

// A newline at the end of the text yields no extra empty line, so writing each line back with its
// own newline restores such a text exactly.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The copy is bounded by the shorter of the two lengths: wrong input fails the test but never
// overruns, and missing bytes stay zero.
template <std::size_t N>
std::array<unsigned char, N> array_of(std::string_view hex) {
    const std::string bytes = bytes_of(hex);
    std::array<unsigned char, N> result{};
    EXPECT_EQ(bytes.size(), N) << hex;
    std::copy_n(bytes.begin(), std::min(N, bytes.size()), result.begin());
    return result;
}

}  // namespace

std::string encode_base64(std::string_view bytes) {
    static constexpr char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t count = std::min<std::size_t>(3, bytes.size() - i);
        unsigned int group = 0;
        // Absent bytes count as zero, and count input bytes give count + 1 letters before the
        // padding. The single byte 0x4d makes the group 0x4d0000, whose first two sextets are 19
        // and 16, so the text is "TQ==".
        for (std::size_t j = 0; j < 3; ++j)
            group = group << 8 | (j < count ? static_cast<unsigned char>(bytes[i + j]) : 0u);
        for (std::size_t j = 0; j < 4; ++j)
            text += j <= count ? kAlphabet[(group >> (18 - 6 * j)) & 63] : '=';
    }
    return text;
}

std::string decode(std::string_view base64_text) {
    const auto bytes = decode_base64(base64_text);
    EXPECT_TRUE(bytes.has_value()) << base64_text;
    return bytes.value_or("");
}

std::string bytes_of(std::string_view hex) {
    std::string bytes;
    // Two digits make one byte. A last digit without a partner is dropped, and empty text gives an
    // empty string.
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
    return bytes;
}

Ed25519Signature signature_of(std::string_view hex) {
    return array_of<64>(hex);
}
Ed25519Key key_of(std::string_view hex) {
    return array_of<32>(hex);
}

Ed25519Signature with_s_plus_order(Ed25519Signature signature, int multiple) {
    for (int round = 0; round < multiple; ++round) {
        unsigned int carry = 0;
        for (std::size_t i = 0; i < 32; ++i) {
            // The sum is at most 255 + 255 + 1, so the carry into the next byte is 0 or 1. A first
            // S byte of 0x5f plus 0xed gives 0x14c: 0x4c is stored and 1 is carried.
            carry += signature[32 + i] + kOrder[i];
            signature[32 + i] = static_cast<unsigned char>(carry & 0xff);
            carry >>= 8;
        }
        EXPECT_EQ(carry, 0u) << "S + L does not fit in 32 bytes";
    }
    return signature;
}

std::string with_changed_signature(std::string_view minisig_base64, int line,
                                   Ed25519Signature (*malleate)(Ed25519Signature)) {
    std::vector<std::string> lines = lines_of(decode(minisig_base64));
    // The index counts from zero, and at() throws if the line is absent. Taking the signature from
    // the end serves both kinds of line: 74 bytes put it at offset 10, a bare 64 at offset 0.
    // Fewer than 64 bytes would make the subtraction wrap.
    std::string raw = decode(lines.at(line));
    // The signature line holds the algorithm and the key id before the signature.
    const std::size_t at = raw.size() - 64;
    Ed25519Signature signature{};
    std::copy_n(raw.begin() + static_cast<std::ptrdiff_t>(at), 64, signature.begin());
    const Ed25519Signature changed = malleate(signature);
    std::copy(changed.begin(), changed.end(), raw.begin() + static_cast<std::ptrdiff_t>(at));
    lines.at(line) = encode_base64(raw);
    std::string text;
    for (const std::string& each : lines)
        text += each + "\n";
    return encode_base64(text);
}

}  // namespace orvanel::update::testing
