// Minisign public keys and signatures: the release-signing key of the build and the detached
// signature that comes with each release package.
#pragma once

#include <array>
#include <expected>
#include <string>
#include <string_view>

namespace orvanel::update {

struct PublicKey {
    std::array<unsigned char, 8> key_id{};  // as stored, least significant byte first
    std::array<unsigned char, 32> key{};    // Ed25519
};

// Reads the key in the form of the build setting: the public key file's two lines (a comment
// ending in the 16-digit key id, then "Ed", the key id and the key in base64), as 152
// characters of standard base64.
std::expected<PublicKey, std::string> read_public_key(std::string_view setting);

// Checks that `signature` (the base64 text of a minisign signature file) was made for
// `package` with `key`: the key ids match, the signature verifies over the package ("Ed") or
// over its BLAKE2b-512 hash ("ED"), and the global signature verifies over the signature and
// the trusted comment.
std::expected<void, std::string> verify_package(std::string_view package,
                                                std::string_view signature, const PublicKey& key);

}  // namespace orvanel::update
