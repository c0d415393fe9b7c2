/*
 * Carries one update from the check through download, question and installation to the restart,
 * and returns the first error text it meets. Finding no release, a postponed one or a refusal
 * counts as success.
 */
#include "base/languages.h"
#include "update/prompt.h"
#include "update/running_copy.h"
#include "update/updater.h"

namespace orvanel::update {

std::expected<void, std::string> check_for_update(const UpdateChannel& channel,
                                                  const UpdateHost& host,
                                                  std::optional<std::string>& postponed_version) {
    const auto updater = Updater::build(channel);
    if (!updater)
        return std::unexpected(updater.error());
    const auto release = updater->check();
    if (!release)
        return std::unexpected(release.error());
    if (!*release)
        return {};
    const std::string& version = (*release)->version;
    // An empty optional equals no version, so nothing is skipped until the user has refused once.
    if (postponed_version == version)
        return {};
    // Downloading before asking means a failed download never leads to a question.
    const auto package = updater->download(**release);
    if (!package)
        return std::unexpected(package.error());
    const PromptTexts texts = prompt_texts(locale_language_names());
    if (!host.prompt->ask(prompt_question(texts, version, channel.copy.kind))) {
        // The caller must keep this value between calls, or the same version is downloaded and
        // offered again.
        postponed_version = version;
        return {};
    }
    if (auto installed = updater->install(**release, *package); !installed)
        return installed;
    if (installer_restarts(channel.copy.kind))
        return host.restart({});
    return host.restart(channel.copy.program);
}

}  // namespace orvanel::update
