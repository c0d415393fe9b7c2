// Why the libgcrypt variant checks S itself: the library's own verification accepts S + L.
#include <gcrypt.h>
#include <gtest/gtest.h>

#include "signatures.h"

namespace orvanel::update {
namespace {

// All three expressions must exist before the verify call. The answer is true only when
// gcry_pk_verify returns 0, so every error code counts as a refusal.
bool gcrypt_alone_accepts(const Ed25519Signature& signature, const Ed25519Key& key) {
    gcry_sexp_t public_key = nullptr;
    gcry_sexp_t value = nullptr;
    gcry_sexp_t data = nullptr;
    gcry_sexp_build(&public_key, nullptr, "(public-key (ecc (curve Ed25519) (flags eddsa) (q %b)))",
                    32, key.data());
    gcry_sexp_build(&value, nullptr, "(sig-val (eddsa (r %b) (s %b)))", 32, signature.data(), 32,
                    signature.data() + 32);
    // The %b format takes a length and a pointer, and the length 0 makes the signed value the
    // empty message. A signature passed in must therefore have been made over the empty message.
    gcry_sexp_build(&data, nullptr, "(data (flags eddsa) (hash-algo sha512) (value %b))", 0, "");
    const bool accepted = gcry_pk_verify(value, data, public_key) == 0;
    gcry_sexp_release(public_key);
    gcry_sexp_release(value);
    gcry_sexp_release(data);
    return accepted;
}

TEST(GcryptMalleability, TheLibraryAloneAcceptsSPlusTheOrderWhichTheCheckRefuses) {
    ASSERT_TRUE(signature_crypto_ready().has_value());
    // RFC 8032, 7.1, test 1 (the empty message).
    const Ed25519Key key =
        testing::key_of("d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a");
    const Ed25519Signature signature = testing::signature_of(
        "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701"
        "cf9b46bd25bf5f0595bbe24655141438e7a100b");
    // The untouched signature has to pass first, otherwise a refusal of the changed one would
    // prove nothing.
    ASSERT_TRUE(gcrypt_alone_accepts(signature, key));
    const Ed25519Signature malleated = testing::with_s_plus_order(signature, 1);
    EXPECT_FALSE(ed25519_verifies(malleated, "", key));
    // This comes after the expectation on ed25519_verifies, so that one is checked whichever way
    // the library behaves.
    if (!gcrypt_alone_accepts(malleated, key))
        GTEST_SKIP() << "this libgcrypt refuses S + L by itself";
}

}  // namespace
}  // namespace orvanel::update
