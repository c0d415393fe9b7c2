// Minisign verification against fixed vectors: the same file runs against every crypto library
// the build has (one test program each), natively and in the Windows build.
#include <gtest/gtest.h>

#include "signatures.h"
#include "update/minisign.h"
#include "vectors.h"

namespace orvanel::update {
namespace {

using testing::decode;
using testing::with_changed_signature;
using testing::with_s_plus_order;

// RFC 8032, 7.1: tests 1 to 3 (public key, message, signature).
struct RfcVector {
    // All three fields are hex text, so the message "72" stands for the single byte 0x72 and not
    // for two characters.
    std::string_view key;
    std::string_view message;
    std::string_view signature;
};
constexpr RfcVector kRfcVectors[] = {
    {"d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", "",
     "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b"
     "46bd25bf5f0595bbe24655141438e7a100b"},
    {"3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c", "72",
     "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f11"
     "d8c387b2eaeb4302aeeb00d291612bb0c00"},
    {"fc51cd8e6218a1a38da47ed00230f0580816ed13ba3303ac5deb911548908025", "af82",
     "6291d657deec24024827e69c3abe01a30ce548a284743a445e3680d7db5ac3ac18ff9b538d16f290ae67f760984dc"
     "6594a7c15e9716ed28dc027beceea1ec40a"},
};

TEST(SignatureCrypto, TheBuildUsesTheLibraryThisProgramWasLinkedFor) {
    // The streamed text is evaluated only when the assertion fails, so error() is read only when
    // there is an error.
    ASSERT_TRUE(signature_crypto_ready().has_value()) << signature_crypto_ready().error();
    // The expected name is a macro supplied from outside this code. Without this comparison, a
    // test program linked to the wrong library would pass the vectors and leave its own library
    // untested.
    EXPECT_EQ(signature_crypto_library(), OV_EXPECTED_CRYPTO_LIBRARY);
}

// Each vector must verify as it stands before its message, its R and its S are changed one at a
// time, so each refusal can be put down to a single change.
TEST(SignatureCrypto, RfcVectorsVerifyAndTheirChangesDoNot) {
    ASSERT_TRUE(signature_crypto_ready().has_value());
    for (const RfcVector& vector : kRfcVectors) {
        const Ed25519Key key = testing::key_of(vector.key);
        const std::string message = testing::bytes_of(vector.message);
        const Ed25519Signature signature = testing::signature_of(vector.signature);
        EXPECT_TRUE(ed25519_verifies(signature, message, key)) << vector.key;
        EXPECT_FALSE(ed25519_verifies(signature, message + "x", key)) << vector.key;
        Ed25519Signature other_r = signature;
        // Flipping one bit of R leaves S in range, so the refusal cannot come from the range check
        // on S.
        other_r[0] ^= 1;
        EXPECT_FALSE(ed25519_verifies(other_r, message, key)) << vector.key;
        // Both multiples matter. In the first vector the top byte of S goes from 0x0b to 0x1b with
        // L and to 0x2b with 2L, so a test of just the top three bits would catch the second and
        // miss the first.
        for (const int multiple : {1, 2}) {
            EXPECT_FALSE(ed25519_verifies(with_s_plus_order(signature, multiple), message, key))
                << vector.key << ": S + " << multiple << "L";
        }
    }
}

// S equal to L, or every bit set, is no scalar a signer produces.
TEST(SignatureCrypto, OutOfRangeScalarsAreRefused) {
    const RfcVector& vector = kRfcVectors[0];
    Ed25519Signature order = testing::signature_of(vector.signature);
    // Clearing S and then adding L once leaves exactly L, the smallest value out of range. A
    // comparison that used "not greater than" instead of "less than" would let it through.
    std::fill(order.begin() + 32, order.end(), 0);
    order = with_s_plus_order(order, 1);
    Ed25519Signature all_set = testing::signature_of(vector.signature);
    // The largest value 32 bytes can hold is written directly; it is no multiple of L added to a
    // valid S.
    std::fill(all_set.begin() + 32, all_set.end(), 0xff);
    for (const Ed25519Signature& signature : {order, all_set}) {
        EXPECT_FALSE(ed25519_verifies(signature, "", testing::key_of(vector.key)));
    }
}

// Minisign's hashed form signs this digest in place of the package, so a wrong digest would break
// each signature of that form. The result is compared as 64 raw bytes, not as hex.
TEST(SignatureCrypto, Blake2b512KnownAnswers) {
    ASSERT_TRUE(signature_crypto_ready().has_value());
    // RFC 7693, appendix A ("abc"), and the empty input.
    EXPECT_EQ(
        blake2b_512("abc"),
        testing::bytes_of("ba80a53f981c4d0d6a2797b69f12f6e94c212f14685ac4b74b12bb6fdbffa2d1"
                          "7d87c5392aab792dc252d5de4533cc9518d38aa8dbf1925ab92386edd4009923"));
    EXPECT_EQ(
        blake2b_512(""),
        testing::bytes_of("786a02f742015903c6c6fd852552d272912f4740e15847618a86e217f71f5419"
                          "d25e1031afee585313896444934eb04b903a685b1448b755d56f701afe9be2ce"));
}

// The vector's package: its bytes as many times as it says.
std::string package_of(const vectors::SignedPackage& vector) {
    const std::string piece = decode(vector.package);
    std::string package;
    for (int copy = 0; copy < vector.copies; ++copy)
        package += piece;
    return package;
}

class MinisignVectors : public ::testing::Test {
  protected:
    // The key is parsed again on each call. value() throws if the text cannot be read, which fails
    // the test that asked for it.
    static PublicKey release_key() { return read_public_key(vectors::kReleaseKey).value(); }
};

// Among them a package over 64 KiB, whose legacy signature covers the whole package: the largest
// piece of data libgcrypt takes in one s-expression is smaller.
TEST_F(MinisignVectors, EveryPackageVerifiesInBothForms) {
    ASSERT_GT(package_of(std::end(vectors::kSignedPackages)[-1]).size(), std::size_t{70'000});
    for (const auto& vector : vectors::kSignedPackages) {
        const std::string package = package_of(vector);
        for (const std::string_view signature : {vector.hashed, vector.legacy}) {
            const auto verified = verify_package(package, signature, release_key());
            EXPECT_TRUE(verified.has_value()) << vector.name << ": " << verified.error();
        }
    }
}

TEST_F(MinisignVectors, AChangedPackageIsRefusedInBothForms) {
    for (const auto& vector : vectors::kSignedPackages) {
        std::string package = package_of(vector);
        if (package.empty())
            package = "x";
        else
            package[package.size() / 2] ^= 0x20;
        for (const std::string_view signature : {vector.hashed, vector.legacy}) {
            const auto verified = verify_package(package, signature, release_key());
            ASSERT_FALSE(verified.has_value()) << vector.name;
            EXPECT_EQ(verified.error(), "the package's signature does not verify");
        }
    }
}

TEST_F(MinisignVectors, AnotherKeysSignatureIsRefused) {
    for (const auto& vector : vectors::kSignedPackages) {
        const auto verified = verify_package(package_of(vector), vector.other_key, release_key());
        ASSERT_FALSE(verified.has_value()) << vector.name;
        EXPECT_TRUE(verified.error().starts_with("the package was signed with key"))
            << verified.error();
    }
}

// A signature made good by adding the group order to S: a third party can do this to any
// signature it has seen, without the key. It must not pass, in the signature line nor in the
// global signature, in either form.
TEST_F(MinisignVectors, AMalleatedSignatureIsRefused) {
    const auto plus_order = [](Ed25519Signature signature) {
        return with_s_plus_order(signature, 1);
    };
    const struct {
        int line;
        std::string_view error;
    } places[] = {
        {1, "the package's signature does not verify"},
        {3, "the signature's trusted comment does not verify"},
    };
    for (const auto& vector : vectors::kSignedPackages) {
        const std::string package = package_of(vector);
        for (const std::string_view signature : {vector.hashed, vector.legacy}) {
            for (const auto& place : places) {
                const std::string malleated =
                    with_changed_signature(signature, place.line, plus_order);
                ASSERT_NE(malleated, signature);
                const auto verified = verify_package(package, malleated, release_key());
                ASSERT_FALSE(verified.has_value()) << vector.name << ", line " << place.line;
                EXPECT_EQ(verified.error(), place.error) << vector.name;
            }
        }
    }
}

}  // namespace
}  // namespace orvanel::update
