/*
 * Signs a fixed package with test keys, damages one part of the signature or key at a time, and
 * checks which error comes back. A signature is base64 around four lines of text, and its second
 * and fourth lines are base64 again, so the helpers unwrap both layers, change one piece and wrap
 * them up again. Because the rest stays intact, each case reaches the check it is meant for. The
 * public key has a similar shape with two lines.
 */
#include "update/minisign.h"

#include <gtest/gtest.h>

#include "support.h"

namespace orvanel::update {
namespace {

using testing::base64;
using testing::SigningKey;
using testing::unbase64;

// Drops the line ends and yields no empty last line for a text that ends in a newline, so joined()
// restores such a text exactly.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

// The signature with line `index` of its text changed by `change`.
std::string with_line(const std::string& signature, std::size_t index,
                      const std::function<std::string(std::string)>& change) {
    auto lines = lines_of(unbase64(signature));
    // Lines count from zero: 0 is the untrusted comment, 1 the signature line, 2 the trusted
    // comment and 3 the global signature. A missing line throws.
    lines.at(index) = change(lines.at(index));
    return base64(joined(lines));
}

// The signature line ("Ed"/"ED", key id, signature) with bytes [at, at + bytes.size()) replaced.
std::string with_signature_bytes(const std::string& signature, std::size_t at,
                                 const std::string& bytes) {
    return with_line(signature, 1, [&](std::string line) {
        std::string raw = unbase64(line);
        // The decoded line holds the tag in bytes 0 and 1, the key id in bytes 2 to 9 and the
        // 64-byte signature from byte 10. As many bytes go out as come in, so the length stays
        // valid.
        raw.replace(at, bytes.size(), bytes);
        return base64(raw);
    });
}

class Minisign : public ::testing::Test {
  protected:
    static PublicKey release_public_key() {
        return read_public_key(testing::release_key().public_key()).value();
    }

    // The explicit length keeps the zero byte in the middle, where a plain C string would end. It
    // counts 33 written characters and the literal's closing zero; a larger number would read past
    // the literal.
    const std::string package_ = std::string("release package \0 with any bytes\n", 34);
};

TEST_F(Minisign, BothSignatureFormsOfTheReleaseKeyVerify) {
    for (const bool legacy : {false, true}) {
        const std::string signature = testing::release_key().sign(package_, legacy);
        // minisign writes "ED" (hashed) by default and "Ed" with -l.
        EXPECT_EQ(unbase64(lines_of(unbase64(signature)).at(1)).substr(0, 2), legacy ? "Ed" : "ED");
        EXPECT_TRUE(verify_package(package_, signature, release_public_key()).has_value())
            << (legacy ? "Ed" : "ED");
    }
}

TEST_F(Minisign, AModifiedPackageFailsInBothForms) {
    std::string modified = package_;
    // Flips one bit and leaves the length alone, so only the content differs.
    modified[3] ^= 1;
    for (const bool legacy : {false, true}) {
        const auto verified = verify_package(
            modified, testing::release_key().sign(package_, legacy), release_public_key());
        ASSERT_FALSE(verified.has_value());
        EXPECT_EQ(verified.error(), "the package's signature does not verify");
    }
    EXPECT_FALSE(
        verify_package(package_ + "x", testing::release_key().sign(package_), release_public_key())
            .has_value());
}

TEST_F(Minisign, AnotherKeyIsRefusedByItsKeyId) {
    const auto verified =
        verify_package(package_, testing::other_key().sign(package_), release_public_key());
    ASSERT_FALSE(verified.has_value());
    // Only the start of the message is compared, as the rest names key ids. This error, and not
    // the one for a bad signature, shows that the id is compared first.
    EXPECT_NE(verified.error().find("the package was signed with key"), std::string::npos)
        << verified.error();
}

// Another key that claims the release key's id still fails the signature check itself.
TEST_F(Minisign, AnotherKeyUnderTheReleaseKeyIdFailsTheSignature) {
    const PublicKey key = release_public_key();
    const std::string id(key.key_id.begin(), key.key_id.end());
    for (const bool legacy : {false, true}) {
        // With the release key's id at bytes 2 to 9 the id check passes, and the signature itself
        // has to give the other key away.
        const std::string forged =
            with_signature_bytes(testing::other_key().sign(package_, legacy), 2, id);
        const auto verified = verify_package(package_, forged, key);
        ASSERT_FALSE(verified.has_value());
        EXPECT_EQ(verified.error(), "the package's signature does not verify");
    }
}

TEST_F(Minisign, AKeyIdMismatchIsRefused) {
    // Eight equal bytes print as 4242424242424242 whichever end of the id is printed first, so
    // this case does not depend on the byte order.
    const std::string signature =
        with_signature_bytes(testing::release_key().sign(package_), 2, std::string(8, '\x42'));
    const auto verified = verify_package(package_, signature, release_public_key());
    ASSERT_FALSE(verified.has_value());
    EXPECT_NE(verified.error().find("signed with key 4242424242424242"), std::string::npos)
        << verified.error();
}

TEST_F(Minisign, AModifiedTrustedCommentFailsTheGlobalSignature) {
    for (const bool legacy : {false, true}) {
        // The package and its own signature are untouched, so that check passes and the failure
        // comes from the global signature, which covers the trusted comment.
        const std::string signature = with_line(testing::release_key().sign(package_, legacy), 2,
                                                [](std::string line) { return line + "!"; });
        const auto verified = verify_package(package_, signature, release_public_key());
        ASSERT_FALSE(verified.has_value());
        EXPECT_EQ(verified.error(), "the signature's trusted comment does not verify");
    }
}

TEST_F(Minisign, SwitchingTheAlgorithmTagFailsTheSignature) {
    // The signature was made over a hash of the package, but the tag Ed makes the verifier check
    // it against the package bytes themselves.
    const std::string signature =
        with_signature_bytes(testing::release_key().sign(package_), 0, "Ed");
    EXPECT_FALSE(verify_package(package_, signature, release_public_key()).has_value());
}

TEST_F(Minisign, MalformedSignaturesAreRefused) {
    const std::string good = testing::release_key().sign(package_);
    // Most cases break one line and keep the others good. Cutting four base64 characters from the
    // signature line removes three bytes, leaving 71 of 74, so the line still decodes and fails on
    // its length. A fifth line is refused even though the first four are good.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"not base64 at all!", "invalid signature: not base64"},
        {base64("untrusted comment: x\n"), "invalid signature: not a minisign signature"},
        {with_line(good, 0, [](std::string) { return "comment: x"; }),
         "invalid signature: not a minisign signature"},
        {with_line(good, 1, [](std::string line) { return line.substr(4); }),
         "invalid signature: the signature line is malformed"},
        {with_line(good, 3, [](std::string) { return base64("short"); }),
         "invalid signature: the global signature is malformed"},
        {with_signature_bytes(good, 0, "XY"), "invalid signature: unknown algorithm XY"},
        {base64(unbase64(good) + "extra line\n"), "invalid signature: not a minisign signature"},
    };
    for (const auto& [signature, error] : cases) {
        const auto verified = verify_package(package_, signature, release_public_key());
        ASSERT_FALSE(verified.has_value()) << error;
        EXPECT_EQ(verified.error(), error);
    }
}

TEST_F(Minisign, ReadsTheKeyWithMinisignsCommentAndWithTheColonForm) {
    const std::string minisign_form =
        testing::release_key().public_key("untrusted comment: minisign public key ");
    const std::string colon_form = testing::release_key().public_key();
    // The key line holds 42 bytes, which is 56 base64 characters. With the colon the comment takes
    // 56 characters, and two newlines make 114 bytes, or 152 characters in base64. The form
    // without the colon is one byte shorter, and padding brings it to 152 as well.
    EXPECT_EQ(unbase64(colon_form).size(), 114u);
    EXPECT_EQ(minisign_form.size(), 152u);
    for (const std::string& setting : {minisign_form, colon_form}) {
        const auto key = read_public_key(setting);
        ASSERT_TRUE(key.has_value()) << key.error();
        // The decoded key line has a two-byte tag, then the eight-byte id, then the key up to the
        // end.
        EXPECT_EQ(std::string(key->key_id.begin(), key->key_id.end()),
                  unbase64(testing::release_key().key_line()).substr(2, 8));
        EXPECT_EQ(std::string(key->key.begin(), key->key.end()),
                  unbase64(testing::release_key().key_line()).substr(10));
    }
}

TEST_F(Minisign, RefusesKeysOfAnotherForm) {
    const std::string comment =
        "untrusted comment: minisign public key " + testing::release_key().key_id();
    const std::string line = testing::release_key().key_line();
    const auto key_text = [](const std::string& comment_line, const std::string& key_line) {
        return base64(comment_line + "\n" + key_line + "\n");
    };
    std::string wrong_tag = unbase64(line);
    // Turns the tag Ed into ED, which is valid in a signature but not in a key.
    wrong_tag[1] = 'D';
    std::string other_id = comment;
    // Picks a digit that differs from the present one whatever the generated id ends in.
    other_id.back() = other_id.back() == '0' ? '1' : '0';
    // Except for the first two, the settings are 152 characters long, so they pass the length
    // check and reach the later ones. Replacing the last id digit with two spaces, for instance,
    // gives 114 bytes, which still encode to 152 characters.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", "invalid public key: it is not 152 characters long"},
        {line, "invalid public key: it is not 152 characters long"},
        {key_text(other_id, line),
         "invalid public key: the comment line does not end with the key id"},
        {key_text(comment.substr(0, comment.size() - 1) + "  ", line),
         "invalid public key: the comment line does not end with the key id"},
        {key_text(comment, base64(wrong_tag)),
         "invalid public key: the key line is not an Ed25519 key"},
        {base64(comment + "\n" + line + "\r"), "invalid public key: it is not two lines"},
        {std::string(152, '*'), "invalid public key: it is not base64"},
    };
    for (const auto& [setting, error] : cases) {
        const auto key = read_public_key(setting);
        ASSERT_FALSE(key.has_value()) << error;
        // Compares only the beginning, which leaves room for further detail in the message.
        EXPECT_TRUE(key.error().starts_with(error)) << key.error();
    }
}

}  // namespace
}  // namespace orvanel::update
