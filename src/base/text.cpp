/*
 * Steps through UTF-8 text one sequence at a time to repair, trim, cut and search it. Arbitrary
 * bytes have to pass through repair_utf8 first, because decode and the helpers built on it take a
 * sequence's length from its lead byte without checking the bytes after it. The functions that
 * return a string_view hand back a part of the caller's own text, so that text must outlive the
 * result.
 */
#include "base/text.h"

#include <array>
#include <memory>

#include "system/unicode.h"

namespace orvanel {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

bool is_continuation(unsigned char c) {
    return (c & 0xC0U) == 0x80U;
}

// Length of the valid UTF-8 sequence at `pos`, or 0 with `bad` set to the length of the
// maximal subpart to replace (the rule of the Unicode standard, also used by WHATWG).
std::size_t valid_sequence(std::string_view s, std::size_t pos, std::size_t& bad) {
    const auto b0 = static_cast<unsigned char>(s[pos]);
    if (b0 < 0x80)
        return 1;
    std::size_t need = 0;
    // These bounds hold for the second byte only. E0 and F0 raise the lower one to refuse overlong
    // forms, ED lowers the upper one to keep out surrogates (from U+D800), and F4 stops at
    // U+10FFFF.
    unsigned char lo = 0x80;
    unsigned char hi = 0xBF;
    // C0 and C1 could only begin overlong forms of ASCII, so two-byte leads start at C2.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 1;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 2;
        if (b0 == 0xE0)
            lo = 0xA0;
        if (b0 == 0xED)
            hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 3;
        if (b0 == 0xF0)
            lo = 0x90;
        if (b0 == 0xF4)
            hi = 0x8F;
    } else {
        bad = 1;
        return 0;
    }
    for (std::size_t i = 1; i <= need; ++i) {
        if (pos + i >= s.size()) {
            bad = i;
            return 0;
        }
        const auto c = static_cast<unsigned char>(s[pos + i]);
        const unsigned char min = i == 1 ? lo : 0x80;
        const unsigned char max = i == 1 ? hi : 0xBF;
        // The offending byte is not counted in `bad`, so it is read again as a possible start: E2
        // 82 41 gives bad = 2 and the "A" survives.
        if (c < min || c > max) {
            bad = i;
            return 0;
        }
    }
    return need + 1;
}

// Decodes the scalar at `pos` of valid UTF-8 and advances `pos`.
char32_t decode(std::string_view s, std::size_t& pos) {
    const auto b0 = static_cast<unsigned char>(s[pos]);
    std::size_t len = b0 < 0x80 ? 1 : b0 < 0xE0 ? 2 : b0 < 0xF0 ? 3 : 4;
    // Keeps the reads inside `s` when the last sequence is cut short.
    if (pos + len > s.size())
        len = s.size() - pos;
    // The mask strips the length bits of the lead byte. For E2 82 AC, len is 3 and the mask 0x0F,
    // so c goes 0x2, 0x82, 0x20AC.
    char32_t c = len == 1 ? b0 : b0 & (0xFFU >> (len + 1));
    for (std::size_t i = 1; i < len; ++i)
        c = (c << 6) | (static_cast<unsigned char>(s[pos + i]) & 0x3FU);
    pos += len;
    return c;
}

}  // namespace

std::u32string utf8_scalars(std::string_view valid) {
    std::u32string scalars;
    for (std::size_t pos = 0; pos < valid.size();)
        scalars.push_back(decode(valid, pos));
    return scalars;
}

std::string repair_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        std::size_t bad = 0;
        const std::size_t len = valid_sequence(bytes, pos, bad);
        if (len > 0) {
            out.append(bytes.substr(pos, len));
            pos += len;
        } else {
            out.append(kReplacement);
            // `bad` is at least 1 whenever the length is 0, so the loop always moves on.
            pos += bad;
        }
    }
    return out;
}

bool is_unicode_space(char32_t c) {
    static constexpr std::array<char32_t, 9> kSingles = {0x20,   0x85,   0xA0,   0x1680, 0x2028,
                                                         0x2029, 0x202F, 0x205F, 0x3000};
    if (c >= 0x09 && c <= 0x0D)
        return true;
    // U+200B, just past this range, is not white space and stays in trimmed text.
    if (c >= 0x2000 && c <= 0x200A)
        return true;
    for (char32_t s : kSingles)
        if (s == c)
            return true;
    return false;
}

std::string_view trim_unicode(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t next = begin;
        if (!is_unicode_space(decode(text, next)))
            break;
        begin = next;
    }
    std::size_t end = text.size();
    while (end > begin) {
        // Backs up over continuation bytes to the lead byte of the last character, never past
        // `begin`: the three bytes of U+3000 are dropped together.
        std::size_t start = end - 1;
        while (start > begin && is_continuation(static_cast<unsigned char>(text[start])))
            --start;
        std::size_t probe = start;
        if (!is_unicode_space(decode(text, probe)))
            break;
        end = start;
    }
    return text.substr(begin, end - begin);
}

std::string_view first_scalars(std::string_view text, std::size_t count) {
    std::size_t pos = 0;
    for (std::size_t n = 0; n < count && pos < text.size(); ++n)
        decode(text, pos);
    return text.substr(0, pos);
}

// A cut in the middle of a character is repaired before counting.
std::string cut_text(std::string_view text, std::size_t count) {
    // A character or a replaced subpart spans at most four bytes, so the first `count` end within
    // 4 * count. The four spare bytes keep a sequence split by the cut, at most three bytes long,
    // behind them.
    const std::size_t max_bytes = 4 * count + 4;
    std::string head = repair_utf8(text.substr(0, max_bytes));
    std::string_view kept = first_scalars(head, count);
    if (kept.size() == head.size() && text.size() <= max_bytes) {
        return head;
    }
    // `kept` points into the local `head`, so it is copied before returning.
    return std::string(kept) + "\u2026";
}

std::string_view last_scalars(std::string_view text, std::size_t count) {
    std::size_t pos = text.size();
    // Each round steps over one lead byte and its continuations; a `count` beyond the text's
    // length returns all of it.
    for (std::size_t n = 0; n < count && pos > 0; ++n) {
        --pos;
        while (pos > 0 && is_continuation(static_cast<unsigned char>(text[pos])))
            --pos;
    }
    return text.substr(pos);
}

std::string replace_all(std::string_view text, std::string_view from, std::string_view to) {
    std::string result;
    // An empty `from` would match at 0 and remove nothing, so the loop would not end. Matches do
    // not overlap: "aaa" with "aa" replaced by "b" gives "ba".
    for (std::size_t at = text.find(from); at != std::string_view::npos; at = text.find(from)) {
        result.append(text.substr(0, at)).append(to);
        text.remove_prefix(at + from.size());
    }
    return result.append(text);
}

std::string lower_case(std::string_view text) {
    return system::lower_case_utf8(repair_utf8(text));
}

}  // namespace orvanel
