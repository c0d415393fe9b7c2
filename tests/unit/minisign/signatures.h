// Taking minisign signatures apart and putting changed ones together again, for the tests.
#pragma once

#include <string>
#include <string_view>

#include "update/signature_crypto.h"

namespace orvanel::update::testing {

std::string encode_base64(std::string_view bytes);
std::string decode(std::string_view base64_text);  // fails the test on a bad encoding

Ed25519Signature signature_of(std::string_view hex);
Ed25519Key key_of(std::string_view hex);
std::string bytes_of(std::string_view hex);

// The signature with S replaced by S + multiple * L (L the group order): the same equation
// holds, so only a check for S < L tells it from the signer's own.
Ed25519Signature with_s_plus_order(Ed25519Signature signature, int multiple);

// A minisign signature (base64 of the .minisig text) whose line `line` (1: the signature line,
// 3: the global signature) carries `malleate` applied to its 64 signature bytes.
std::string with_changed_signature(std::string_view minisig_base64, int line,
                                   Ed25519Signature (*malleate)(Ed25519Signature));

}  // namespace orvanel::update::testing
