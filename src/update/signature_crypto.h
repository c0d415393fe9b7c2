// The two primitives of a minisign signature check, from whichever crypto library the build
// has: libsodium where there is one, libgcrypt otherwise (signature_crypto_sodium.cpp,
// signature_crypto_gcrypt.cpp). Both give the same answers for every input.
#pragma once

#include <array>
#include <expected>
#include <string>
#include <string_view>

namespace orvanel::update {

using Ed25519Signature = std::array<unsigned char, 64>;  // R, then S (little-endian)
using Ed25519Key = std::array<unsigned char, 32>;

// Prepares the library once; the reason when it cannot be used.
std::expected<void, std::string> signature_crypto_ready();

// The library that serves these checks in this build ("libsodium" or "libgcrypt").
std::string_view signature_crypto_library();

// True when `signature` is a valid Ed25519 signature of `message` by `key`. A signature whose S
// is not below the group order is refused: S + order verifies the same equation, and accepting
// it would let anyone turn one good signature into another.
bool ed25519_verifies(const Ed25519Signature& signature, std::string_view message,
                      const Ed25519Key& key);

// BLAKE2b with a 64-byte digest and no key.
std::string blake2b_512(std::string_view bytes);

}  // namespace orvanel::update
