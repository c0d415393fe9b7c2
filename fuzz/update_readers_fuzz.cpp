// The updater's readers: the release manifest, minisign public keys and signatures. No input
// crashes them, and no signature the fuzzer makes verifies under the build's key, whose secret
// half it does not have.
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_input.h"
#include "update/manifest.h"
#include "update/minisign.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto parts = orvanel::fuzz::split_input(data, size, 3);
    (void)orvanel::update::read_manifest(
        parts[0], {"linux-x86_64-deb", "linux-x86_64", std::string(parts[1])});
    (void)orvanel::update::read_public_key(parts[0]);

    static const auto key = orvanel::update::read_public_key(OV_FUZZ_PUBKEY);
    if (!key)
        std::abort();
    if (orvanel::update::verify_package(parts[2], parts[1], *key))
        std::abort();
    return 0;
}
