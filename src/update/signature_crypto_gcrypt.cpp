#include <gcrypt.h>

#include <climits>

#include "system/owner.h"
#include "update/signature_crypto.h"

namespace orvanel::update {

namespace {

// The version whose EdDSA verification takes R and S as the raw halves of the signature.
constexpr const char* kLeastVersion = "1.7.0";

using Sexp = system::Owner<gcry_sexp, gcry_sexp_release>;

Sexp build(const char* format, auto... arguments) {
    gcry_sexp_t sexp = nullptr;
    if (gcry_sexp_build(&sexp, nullptr, format, arguments...) != 0)
        return nullptr;
    return Sexp(sexp);
}

// The Ed25519 group order L = 2^252 + 27742317777372353535851937790883648493, little-endian.
constexpr Ed25519Key kGroupOrder = {
    0xed, 0xd3, 0xf5, 0x5c, 0x1a, 0x63, 0x12, 0x58, 0xd6, 0x9c, 0xf7, 0xa2, 0xde, 0xf9, 0xde, 0x14,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10,
};

// libgcrypt reduces S modulo L before it checks the equation, so S and S + L both pass there;
// only S < L is a signature the signer made.
bool s_is_canonical(const Ed25519Signature& signature) {
    for (std::size_t i = kGroupOrder.size(); i-- > 0;) {
        const unsigned char byte = signature[32 + i];
        if (byte != kGroupOrder[i])
            return byte < kGroupOrder[i];
    }
    return false;  // S == L
}

}  // namespace

std::expected<void, std::string> signature_crypto_ready() {
    static const bool ready = [] {
        if (gcry_check_version(kLeastVersion) == nullptr)
            return false;
        // No secret ever passes through here, so the locked memory pool is not needed.
        gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
        gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
        return true;
    }();
    if (!ready) {
        return std::unexpected(std::string("libgcrypt ") + gcry_check_version(nullptr) +
                               " is older than " + kLeastVersion);
    }
    return {};
}

std::string_view signature_crypto_library() {
    return "libgcrypt";
}

bool ed25519_verifies(const Ed25519Signature& signature, std::string_view message,
                      const Ed25519Key& key) {
    if (!signature_crypto_ready() || !s_is_canonical(signature) || message.size() > INT_MAX)
        return false;
    const int half = static_cast<int>(signature.size() / 2);
    const Sexp public_key = build("(public-key (ecc (curve Ed25519) (flags eddsa) (q %b)))",
                                  static_cast<int>(key.size()), key.data());
    const Sexp value = build("(sig-val (eddsa (r %b) (s %b)))", half, signature.data(), half,
                             signature.data() + half);
    const Sexp data = build("(data (flags eddsa) (hash-algo sha512) (value %b))",
                            static_cast<int>(message.size()), message.data());
    return public_key && value && data &&
           gcry_pk_verify(value.get(), data.get(), public_key.get()) == 0;
}

std::string blake2b_512(std::string_view bytes) {
    std::string hash(gcry_md_get_algo_dlen(GCRY_MD_BLAKE2B_512), '\0');
    gcry_md_hash_buffer(GCRY_MD_BLAKE2B_512, hash.data(), bytes.data(), bytes.size());
    return hash;
}

}  // namespace orvanel::update
