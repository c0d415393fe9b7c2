// The updater: asks the update server for a newer release, downloads it, verifies its signature
// and installs it.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "update/manifest.h"
#include "update/minisign.h"
#include "update/update.h"

namespace orvanel::update {

class Updater {
  public:
    // Refuses a copy built from source (kBuiltFromSource) before anything else, then an
    // endpoint that is not https, an unreadable public key and an AppImage whose file is unknown.
    static std::expected<Updater, std::string> build(const UpdateChannel& channel);

    // A release newer than the running version, or nullopt when there is none.
    std::expected<std::optional<Release>, std::string> check() const;

    // The release's package, completely.
    std::expected<std::string, std::string> download(const Release& release) const;

    // Installs the package only when its signature verifies against the release key.
    std::expected<void, std::string> install(const Release& release,
                                             std::string_view package) const;

  private:
    Updater(const UpdateChannel& channel, PublicKey key, std::string url);

    const UpdateChannel* channel_;
    PublicKey key_;
    std::string url_;
};

}  // namespace orvanel::update
