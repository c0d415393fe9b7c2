/*
 * Hands each primitive to one libsodium call; the hash and the signature check do not call
 * signature_crypto_ready themselves, so a caller runs it first.
 */
#include <sodium.h>

#include "update/signature_crypto.h"

namespace orvanel::update {

// The library reads these sizes through bare pointers, so a mismatch must stop the build.
static_assert(crypto_sign_BYTES == std::tuple_size_v<Ed25519Signature>);
static_assert(crypto_sign_PUBLICKEYBYTES == std::tuple_size_v<Ed25519Key>);

std::expected<void, std::string> signature_crypto_ready() {
    // sodium_init returns 0 at first, 1 if already initialised and -1 on failure; the static keeps
    // that one result, failure included.
    static const bool ready = sodium_init() >= 0;
    if (!ready)
        return std::unexpected("libsodium could not be initialised");
    return {};
}

std::string_view signature_crypto_library() {
    return "libsodium";
}

// libsodium itself refuses an S that is not below the group order.
bool ed25519_verifies(const Ed25519Signature& signature, std::string_view message,
                      const Ed25519Key& key) {
    return crypto_sign_verify_detached(signature.data(),
                                       reinterpret_cast<const unsigned char*>(message.data()),
                                       message.size(), key.data()) == 0;
}

std::string blake2b_512(std::string_view bytes) {
    std::string hash(crypto_generichash_BYTES_MAX, '\0');
    // The null key of length 0 selects the unkeyed hash.
    crypto_generichash(reinterpret_cast<unsigned char*>(hash.data()), hash.size(),
                       reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), nullptr,
                       0);
    return hash;
}

}  // namespace orvanel::update
