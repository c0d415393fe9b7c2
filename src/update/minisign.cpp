/*
 * Parses minisign public keys and signatures and decides whether a package matches a key. Both
 * texts are base64 around a few lines that hold base64 again, so each reader decodes twice and
 * checks the lengths before copying bytes into fixed arrays. The key from read_public_key goes
 * into verify_package, which reads the signature, compares key ids and then checks two Ed25519
 * signatures in turn. The first failure ends the work, and its reason goes back as text.
 */
#include "update/minisign.h"

#include <algorithm>
#include <ranges>
#include <vector>

#include "base/base64.h"
#include "update/signature_crypto.h"

namespace orvanel::update {

namespace {

constexpr std::string_view kUntrustedPrefix = "untrusted comment: ";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";
constexpr std::size_t kKeyIdDigits = 16;

// The text split at line feeds; a final line feed ends the last line instead of starting one.
std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        // Without a line feed `end` is npos and substr takes the whole rest. "a\nb" and "a\nb\n"
        // both give two lines, while "a\n\n" gives "a" and an empty one. The views point into the
        // caller's text, which must outlive them.
        const std::size_t end = text.find('\n');
        lines.push_back(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    }
    return lines;
}

// The key id as the comment line prints it: hexadecimal, most significant byte first.
std::string key_id_text(const std::array<unsigned char, 8>& key_id) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    // The id is stored least significant byte first, so the bytes 01 02 03 04 05 06 07 08 print as
    // 0807060504030201.
    for (unsigned char byte : std::ranges::reverse_view(key_id)) {
        text += kDigits[byte >> 4];
        text += kDigits[byte & 15];
    }
    return text;
}

bool equal_ignoring_case(std::string_view a, std::string_view b) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    return std::ranges::equal(a, b, [&](char x, char y) { return lower(x) == lower(y); });
}

std::unexpected<std::string> bad_key(std::string_view why) {
    return std::unexpected("invalid public key: " + std::string(why));
}

std::unexpected<std::string> bad_signature(std::string_view why) {
    return std::unexpected("invalid signature: " + std::string(why));
}

struct Signature {
    bool prehashed = false;
    std::array<unsigned char, 8> key_id{};
    Ed25519Signature signature{};
    std::string trusted_comment;
    Ed25519Signature global_signature{};
};

std::expected<Signature, std::string> read_signature(std::string_view encoded) {
    const auto text = decode_base64(encoded);
    if (!text)
        return bad_signature("not base64");
    const auto lines = lines_of(*text);
    // The count is tested first because lines[0] and lines[2] exist only once there are four
    // lines.
    if (lines.size() != 4 || !lines[0].starts_with(kUntrustedPrefix) ||
        !lines[2].starts_with(kTrustedPrefix)) {
        return bad_signature("not a minisign signature");
    }
    const auto line = decode_base64(lines[1]);
    const auto global = decode_base64(lines[3]);
    Signature signature;
    // 2 bytes of algorithm, 8 of key id and 64 of signature make 74; the fixed offsets in the
    // copies below rely on exactly that length.
    if (!line || line->size() != 2 + signature.key_id.size() + signature.signature.size()) {
        return bad_signature("the signature line is malformed");
    }
    if (!global || global->size() != signature.global_signature.size()) {
        return bad_signature("the global signature is malformed");
    }
    const std::string_view algorithm = std::string_view(*line).substr(0, 2);
    // The two names differ only in the case of the second letter, so this comparison must stay
    // case-sensitive.
    if (algorithm != "Ed" && algorithm != "ED") {
        return bad_signature("unknown algorithm " + std::string(algorithm));
    }
    signature.prehashed = algorithm == "ED";
    std::copy_n(line->begin() + 2, signature.key_id.size(), signature.key_id.begin());
    std::copy_n(line->begin() + 2 + signature.key_id.size(), signature.signature.size(),
                signature.signature.begin());
    // Stored without its prefix, since the global signature covers only what follows it, and as a
    // copy, since the line is a view into the local `text`.
    signature.trusted_comment = lines[2].substr(kTrustedPrefix.size());
    std::ranges::copy(*global, signature.global_signature.begin());
    return signature;
}

}  // namespace

std::expected<PublicKey, std::string> read_public_key(std::string_view setting) {
    // 152 base64 characters hold at most 114 bytes: 56 for the key line, two line feeds, and up to
    // 56 for the comment line.
    if (setting.size() != 152)
        return bad_key("it is not 152 characters long");
    const auto text = decode_base64(setting);
    if (!text)
        return bad_key("it is not base64");
    // lines_of gives the same result with or without a final line feed, so its presence has to be
    // tested here.
    if (text->empty() || text->back() != '\n')
        return bad_key("it is not two lines");
    const auto lines = lines_of(*text);
    if (lines.size() != 2)
        return bad_key("it is not two lines");
    const std::string_view comment = lines[0];
    const auto line = decode_base64(lines[1]);
    PublicKey key;
    // 2 + 8 + 32 = 42 bytes, which base64 writes as exactly 56 characters without padding.
    if (lines[1].size() != 56 || !line || line->size() != 2 + key.key_id.size() + key.key.size() ||
        !line->starts_with("Ed")) {
        return bad_key("the key line is not an Ed25519 key");
    }
    std::copy_n(line->begin() + 2, key.key_id.size(), key.key_id.begin());
    std::copy_n(line->begin() + 2 + key.key_id.size(), key.key.size(), key.key.begin());
    // The length test comes first: for a shorter comment the subtraction would wrap around and
    // substr would throw.
    if (comment.size() < kKeyIdDigits ||
        !equal_ignoring_case(comment.substr(comment.size() - kKeyIdDigits),
                             key_id_text(key.key_id))) {
        return bad_key("the comment line does not end with the key id " + key_id_text(key.key_id));
    }
    return key;
}

std::expected<void, std::string> verify_package(std::string_view package,
                                                std::string_view signature_text,
                                                const PublicKey& key) {
    if (auto ready = signature_crypto_ready(); !ready)
        return std::unexpected(ready.error());
    const auto signature = read_signature(signature_text);
    if (!signature)
        return std::unexpected(signature.error());
    // Matching ids prove nothing by themselves; this test gives a mismatch a message naming both
    // keys, and the signature checks below decide.
    if (signature->key_id != key.key_id) {
        return std::unexpected("the package was signed with key " + key_id_text(signature->key_id) +
                               ", not with the release key " + key_id_text(key.key_id));
    }
    // The hash is kept in a named string because the message is passed as a view, which needs the
    // bytes alive during the call.
    const std::string hash = signature->prehashed ? blake2b_512(package) : std::string();
    if (!ed25519_verifies(signature->signature, signature->prehashed ? hash : package, key.key)) {
        return std::unexpected("the package's signature does not verify");
    }
    // The global signature's message is the 64 raw signature bytes followed directly by the
    // comment, which ties the comment to this one signature. The untrusted comment is covered by
    // neither check.
    std::string signed_comment(signature->signature.begin(), signature->signature.end());
    signed_comment += signature->trusted_comment;
    if (!ed25519_verifies(signature->global_signature, signed_comment, key.key)) {
        return std::unexpected("the signature's trusted comment does not verify");
    }
    return {};
}

}  // namespace orvanel::update
