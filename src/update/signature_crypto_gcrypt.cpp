#include <gcrypt.h>

#include <algorithm>
#include <array>
#include <optional>
#include <span>
#include <vector>

#include "system/owner.h"
#include "update/signature_crypto.h"

namespace orvanel::update {

namespace {

// The version whose elliptic-curve functions decode and subtract Ed25519 points.
constexpr const char* kLeastVersion = "1.8.0";

using Context = system::Owner<gcry_context, gcry_ctx_release>;
using Number = system::Owner<gcry_mpi, gcry_mpi_release>;
using Point = system::Owner<gcry_mpi_point, gcry_mpi_point_release>;
using Digest = system::Owner<gcry_md_handle, gcry_md_close>;

// The Ed25519 group order L = 2^252 + 27742317777372353535851937790883648493, little-endian.
constexpr Ed25519Key kGroupOrder = {
    0xed, 0xd3, 0xf5, 0x5c, 0x1a, 0x63, 0x12, 0x58, 0xd6, 0x9c, 0xf7, 0xa2, 0xde, 0xf9, 0xde, 0x14,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10,
};

// The verification below reduces S modulo L, as libgcrypt's own does, so S and S + L would both
// pass there; only S < L is a signature the signer made.
bool s_is_canonical(const Ed25519Signature& signature) {
    for (std::size_t i = kGroupOrder.size(); i-- > 0;) {
        const unsigned char byte = signature[32 + i];
        if (byte != kGroupOrder[i])
            return byte < kGroupOrder[i];
    }
    return false;  // S == L
}

// A little-endian number, as Ed25519 writes its scalars and hashes.
Number little_endian_number(const unsigned char* bytes, std::size_t size) {
    std::vector<unsigned char> big_endian(bytes, bytes + size);
    std::ranges::reverse(big_endian);
    gcry_mpi_t number = nullptr;
    if (gcry_mpi_scan(&number, GCRYMPI_FMT_USG, big_endian.data(), big_endian.size(), nullptr) != 0)
        return nullptr;
    return Number(number);
}

// SHA-512 of R, the key and the message, fed in as they come: the message never has to fit
// into one of the library's s-expressions, whose atoms are limited to 64 KiB.
std::optional<std::array<unsigned char, 64>> challenge_hash(const Ed25519Signature& signature,
                                                            std::string_view message,
                                                            const Ed25519Key& key) {
    Digest digest;
    if (gcry_md_open(system::out(digest), GCRY_MD_SHA512, 0) != 0)
        return std::nullopt;
    gcry_md_write(digest.get(), signature.data(), 32);
    gcry_md_write(digest.get(), key.data(), key.size());
    gcry_md_write(digest.get(), message.data(), message.size());
    std::array<unsigned char, 64> hash{};
    std::copy_n(gcry_md_read(digest.get(), GCRY_MD_SHA512), hash.size(), hash.begin());
    return hash;
}

// The point's standard encoding: y little-endian, with the low bit of x in the top bit.
std::optional<Ed25519Key> encoded(const Point& point, const Context& curve) {
    const Number x(gcry_mpi_new(0));
    const Number y(gcry_mpi_new(0));
    if (gcry_mpi_ec_get_affine(x.get(), y.get(), point.get(), curve.get()) != 0)
        return std::nullopt;
    Ed25519Key bytes{};
    std::size_t written = 0;
    if (gcry_mpi_print(GCRYMPI_FMT_USG, nullptr, 0, &written, y.get()) != 0 ||
        written > bytes.size()) {
        return std::nullopt;
    }
    gcry_mpi_print(GCRYMPI_FMT_USG, bytes.data() + bytes.size() - written, written, nullptr,
                   y.get());
    std::ranges::reverse(bytes);
    if (gcry_mpi_test_bit(x.get(), 0))
        bytes.back() |= 0x80;
    return bytes;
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

// The check libgcrypt itself makes, from its curve arithmetic: with k = SHA-512(R, A, message)
// modulo L, [S]B - [k]A must encode to R exactly.
bool ed25519_verifies(const Ed25519Signature& signature, std::string_view message,
                      const Ed25519Key& key) {
    if (!signature_crypto_ready() || !s_is_canonical(signature))
        return false;
    Context curve;
    if (gcry_mpi_ec_new(system::out(curve), nullptr, "Ed25519") != 0)
        return false;
    const Number encoded_key(gcry_mpi_set_opaque_copy(nullptr, key.data(), key.size() * 8));
    const Point public_point(gcry_mpi_point_new(0));
    if (!encoded_key ||
        gcry_mpi_ec_decode_point(public_point.get(), encoded_key.get(), curve.get()) != 0 ||
        !gcry_mpi_ec_curve_point(public_point.get(), curve.get())) {
        return false;
    }
    const auto hash = challenge_hash(signature, message, key);
    const Number order(gcry_mpi_ec_get_mpi("n", curve.get(), 1));
    Number k = hash ? little_endian_number(hash->data(), hash->size()) : nullptr;
    const Number s = little_endian_number(signature.data() + 32, 32);
    const Point base(gcry_mpi_ec_get_point("g", curve.get(), 1));
    if (!order || !k || !s || !base)
        return false;
    gcry_mpi_mod(k.get(), k.get(), order.get());
    const Point s_base(gcry_mpi_point_new(0));
    const Point k_key(gcry_mpi_point_new(0));
    const Point candidate(gcry_mpi_point_new(0));
    gcry_mpi_ec_mul(s_base.get(), s.get(), base.get(), curve.get());
    gcry_mpi_ec_mul(k_key.get(), k.get(), public_point.get(), curve.get());
    gcry_mpi_ec_sub(candidate.get(), s_base.get(), k_key.get(), curve.get());
    const auto r = encoded(candidate, curve);
    return r && std::ranges::equal(*r, std::span(signature).first(32));
}

std::string blake2b_512(std::string_view bytes) {
    std::string hash(gcry_md_get_algo_dlen(GCRY_MD_BLAKE2B_512), '\0');
    gcry_md_hash_buffer(GCRY_MD_BLAKE2B_512, hash.data(), bytes.data(), bytes.size());
    return hash;
}

}  // namespace orvanel::update
