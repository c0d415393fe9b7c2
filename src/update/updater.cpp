/*
 * Takes one update from the server's answer to the installed package. build() settles whatever can
 * fail without the network, so an Updater exists only with a readable key and a known program
 * file. The caller then passes the Release from check() to download(), and that Release with the
 * downloaded bytes to install(). The object itself keeps no record of these steps, and errors come
 * back as text.
 */
#include "update/updater.h"

#include <utility>

#include "base/semver.h"
#include "update/endpoint.h"
#include "update/https_get.h"
#include "update/install.h"
#include "update/running_copy.h"

namespace orvanel::update {

namespace {

// Upper bounds in bytes for the two answers: 1 MiB for the manifest and 1 GiB for a package.
constexpr std::size_t kManifestLimit = 1 << 20;
constexpr std::size_t kPackageLimit = std::size_t{1} << 30;
constexpr long kNoContent = 204;
constexpr long kOk = 200;

}  // namespace

// Only the channel's address is kept, so the channel must outlive the Updater; the key and the URL
// are its own.
Updater::Updater(const UpdateChannel& channel, PublicKey key, std::string url)
    : channel_(&channel), key_(key), url_(std::move(url)) {}

std::expected<Updater, std::string> Updater::build(const UpdateChannel& channel) {
    // First: without a package kind the address would have an empty segment, and no answer
    // could change that this copy has nothing to install a release with.
    if (channel.copy.kind == PackageKind::unknown)
        return std::unexpected(std::string(kBuiltFromSource));
    // The refusal names the address a check would have asked, as a person reading the line
    // would type it, not the template with its encoded placeholders.
    std::string url = request_url(channel.endpoint.href(), channel.copy.kind, channel.version);
    if (channel.endpoint.scheme() != "https")
        return std::unexpected("refused the update endpoint " + url + ": only https is allowed");
    const auto key = read_public_key(channel.public_key);
    if (!key)
        return std::unexpected(key.error());
    if (channel.copy.program.empty()) {
        return std::unexpected("the file of the running " +
                               std::string(bundle_type(channel.copy.kind)) + " copy is unknown");
    }
    return Updater(channel, *key, std::move(url));
}

std::expected<std::optional<Release>, std::string> Updater::check() const {
    const auto answer =
        https_get(url_, {.max_bytes = kManifestLimit, .ca_file = channel_->ca_file});
    if (!answer)
        return std::unexpected(answer.error());
    // Must precede the test for 200, which would turn the server's "nothing newer" into an error.
    if (answer->status == kNoContent)
        return std::nullopt;
    if (answer->status != kOk) {
        return std::unexpected("the update server answered with status " +
                               std::to_string(answer->status));
    }
    // The more specific key goes first: a deb copy with target "linux" and arch "x86_64" looks for
    // "linux-x86_64-deb", then "linux-x86_64".
    const std::string platform = std::string(kTarget) + "-" + std::string(kArch);
    const auto release = read_manifest(
        answer->body, {platform + "-" + std::string(bundle_type(channel_->copy.kind)), platform});
    if (!release)
        return std::unexpected(release.error());
    const auto running = parse_semver(channel_->version);
    if (!running) {
        return std::unexpected("the running version is not a semantic version: " +
                               channel_->version);
    }
    // An equal or older release counts as no update: a running 1.2.0 ignores 1.2.0 and 1.1.9 but
    // accepts 1.10.0.
    if (std::is_lteq(compare_semver(*parse_semver(release->version), *running)))
        return std::nullopt;
    return *release;
}

std::expected<std::string, std::string> Updater::download(const Release& release) const {
    // Not const, so that the body, which may be up to 1 GiB, can be moved out at the end instead
    // of copied.
    auto answer =
        https_get(release.url, {.max_bytes = kPackageLimit, .ca_file = channel_->ca_file});
    if (!answer)
        return std::unexpected(answer.error());
    if (answer->status != kOk) {
        return std::unexpected("downloading " + release.url + " failed with status " +
                               std::to_string(answer->status));
    }
    return std::move(answer->body);
}

std::expected<void, std::string> Updater::install(const Release& release,
                                                  std::string_view package) const {
    // The signature came from the same manifest as the URL, so only the channel's key vouches for
    // the package. The bytes verified here are the very ones handed to install_package, and a
    // failure returns before it is called.
    if (auto verified = verify_package(package, release.signature, key_); !verified) {
        return verified;
    }
    return install_package(channel_->copy, package, release.signature);
}

}  // namespace orvanel::update
