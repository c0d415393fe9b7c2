// Verifying a release package before it is installed, in bytes per second, for both minisign
// forms: "ED" (the BLAKE2b-512 hash of the package is signed) and "Ed" (the package itself).
// Beside them, hashing the same bytes with libsodium alone, the floor of the "ED" form.
#include <benchmark/benchmark.h>
#include <glib.h>
#include <sodium.h>

#include <array>
#include <string>

#include "update/minisign.h"

namespace {

// Times verify_package on one random 64 MiB package in both signature forms, beside a bare hash of
// the same bytes. The package, its key pair and both signatures come from release(), which builds
// them on its first call and hands the same object to each benchmark. That call stands before the
// timed loop, so key generation and signing are not measured.
constexpr std::size_t kPackageSize = 64 << 20;

// Holds what verification needs. The secret key is not kept: it lives only inside the lambda in
// release().
struct Signed {
    std::string package;
    orvanel::update::PublicKey key;
    std::string hashed;  // the manifest's `signature` text, "ED" form
    std::string plain;   // "Ed" form
};

std::string base64(std::string_view bytes) {
    gchar* text = g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
    // The string takes its own copy, because GLib's buffer has to be released with g_free.
    std::string result = text;
    g_free(text);
    return result;
}

// A minisign signature file for `message`, in base64 as a manifest carries it.
std::string signature_text(const std::string& tag, std::string_view message,
                           const orvanel::update::PublicKey& key, const unsigned char* secret) {
    std::array<unsigned char, crypto_sign_BYTES> signature{};
    crypto_sign_detached(signature.data(), nullptr,
                         reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                         secret);
    const std::string trusted = "timestamp:0\tfile:package";
    // The second signature covers the first signature's 64 bytes followed by the trusted comment,
    // so `trusted` here and in the returned text must be the same bytes.
    std::string global_message(signature.begin(), signature.end());
    global_message += trusted;
    std::array<unsigned char, crypto_sign_BYTES> global{};
    crypto_sign_detached(global.data(), nullptr,
                         reinterpret_cast<const unsigned char*>(global_message.data()),
                         global_message.size(), secret);
    // The tag, key id and signature are joined as raw bytes and encoded together as one base64
    // line.
    const std::string line = tag + std::string(key.key_id.begin(), key.key_id.end()) +
                             std::string(signature.begin(), signature.end());
    return base64("untrusted comment: benchmark\n" + base64(line) + "\ntrusted comment: " +
                  trusted + "\n" + base64(std::string(global.begin(), global.end())) + "\n");
}

const Signed& release() {
    static const Signed made = [] {
        // sodium_init returns 1 when the library is already set up, so only a negative result is a
        // failure. It has to run before the random and signing calls below.
        if (sodium_init() < 0)
            std::abort();
        Signed out;
        out.package.resize(kPackageSize);
        randombytes_buf(out.package.data(), out.package.size());
        std::array<unsigned char, crypto_sign_SECRETKEYBYTES> secret{};
        crypto_sign_keypair(out.key.key.data(), secret.data());
        randombytes_buf(out.key.key_id.data(), out.key.key_id.size());
        // BYTES_MAX is 64 bytes, which makes this unkeyed hash BLAKE2b-512.
        std::string hash(crypto_generichash_BYTES_MAX, '\0');
        crypto_generichash(reinterpret_cast<unsigned char*>(hash.data()), hash.size(),
                           reinterpret_cast<const unsigned char*>(out.package.data()),
                           out.package.size(), nullptr, 0);
        // Here the signed message is the 64-byte hash; the next call signs all 67,108,864 package
        // bytes.
        out.hashed = signature_text("ED", hash, out.key, secret.data());
        out.plain = signature_text("Ed", out.package, out.key, secret.data());
        return out;
    }();
    return made;
}

void verify(benchmark::State& state, bool hashed) {
    const Signed& r = release();
    for (auto _ : state) {
        auto verified =
            orvanel::update::verify_package(r.package, hashed ? r.hashed : r.plain, r.key);
        if (!verified)
            state.SkipWithError(verified.error().c_str());
        benchmark::DoNotOptimize(verified);
    }
    // Both forms count package bytes, even where only the hash is signed, so the rates compare
    // directly: 10 iterations count as 671,088,640 bytes.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * r.package.size()));
}

void BM_VerifyHashedSignature(benchmark::State& state) {
    verify(state, true);
}
void BM_VerifyPlainSignature(benchmark::State& state) {
    verify(state, false);
}

void BM_HashOnly(benchmark::State& state) {
    const Signed& r = release();
    std::array<unsigned char, crypto_generichash_BYTES_MAX> hash{};
    for (auto _ : state) {
        crypto_generichash(hash.data(), hash.size(),
                           reinterpret_cast<const unsigned char*>(r.package.data()),
                           r.package.size(), nullptr, 0);
        // Keeps the compiler from dropping a hash that nothing else reads.
        benchmark::DoNotOptimize(hash);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * r.package.size()));
}

BENCHMARK(BM_HashOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VerifyHashedSignature)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VerifyPlainSignature)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
