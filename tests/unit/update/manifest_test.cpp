/*
 * Feeds JSON texts to read_manifest and checks the release it returns or the exact error. A
 * manifest carries its package either at the top level or in a table of platforms, which is
 * searched with a list of keys. The error cases share one key list, whose entries also appear in
 * the expected messages.
 */
#include "update/manifest.h"

#include <gtest/gtest.h>

namespace orvanel::update {
namespace {

// Ordered from the most specific key to the most general, since an earlier key wins over a later
// one.
const std::vector<std::string> kKeys = {"linux-x86_64-appimage", "linux-x86_64"};

TEST(Manifest, ReadsThePackageAtTheTopLevel) {
    const auto release =
        read_manifest(R"({"version":"0.4.0","notes":"Faster","pub_date":"2025-01-02T03:04:05Z",)"
                      R"("url":"https://example.test/o.AppImage","signature":"c2ln"})",
                      kKeys);
    ASSERT_TRUE(release.has_value()) << release.error();
    EXPECT_EQ(release->version, "0.4.0");
    EXPECT_EQ(release->url, "https://example.test/o.AppImage");
    EXPECT_EQ(release->signature, "c2ln");
}

TEST(Manifest, PicksThePlatformEntryForThisCopy) {
    // The general linux-x86_64 entry stands before the appimage one, so the result shows that the
    // order of the keys decides and not the order in the JSON.
    const std::string platforms =
        R"({"version":"0.4.0","platforms":{)"
        R"("windows-x86_64":{"url":"https://example.test/o.msi","signature":"w"},)"
        R"("linux-x86_64":{"url":"https://example.test/o.deb","signature":"d"},)"
        R"("linux-x86_64-appimage":{"url":"https://example.test/o.AppImage","signature":"a"}}})";
    const auto for_appimage = read_manifest(platforms, kKeys);
    ASSERT_TRUE(for_appimage.has_value()) << for_appimage.error();
    EXPECT_EQ(for_appimage->url, "https://example.test/o.AppImage");
    EXPECT_EQ(for_appimage->signature, "a");

    // There is no linux-x86_64-deb entry, so the lookup falls back to the second key.
    const auto for_deb = read_manifest(platforms, {"linux-x86_64-deb", "linux-x86_64"});
    ASSERT_TRUE(for_deb.has_value()) << for_deb.error();
    EXPECT_EQ(for_deb->url, "https://example.test/o.deb");
}

TEST(Manifest, RefusesWhatItCannotUse) {
    // A version of the wrong type counts as missing, and a leading v makes it invalid. A url that
    // is absent and one that is not a string give different errors: the first means no package for
    // these keys, the second a package without a usable url.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"not json", "the release manifest is not a JSON object"},
        {R"(["0.4.0"])", "the release manifest is not a JSON object"},
        {R"({"url":"https://e.test/p","signature":"s"})", "the release manifest has no version"},
        {R"({"version":4,"url":"https://e.test/p","signature":"s"})",
         "the release manifest has no version"},
        {R"({"version":"v0.4.0","url":"https://e.test/p","signature":"s"})",
         "the release manifest's version is not a semantic version: v0.4.0"},
        {R"({"version":"0.4.0","signature":"s"})",
         "the release manifest has no package for linux-x86_64-appimage or linux-x86_64"},
        {R"({"version":"0.4.0","url":"https://e.test/p"})",
         "the release manifest has no signature for the package"},
        {R"({"version":"0.4.0","url":7,"signature":"s"})",
         "the release manifest names no package url"},
        {R"({"version":"0.4.0","platforms":{"darwin-aarch64":{"url":"u","signature":"s"}}})",
         "the release manifest has no package for linux-x86_64-appimage or linux-x86_64"},
        {R"({"version":"0.4.0","platforms":{"linux-x86_64":{"url":"u"}}})",
         "the release manifest has no signature for the package"},
    };
    for (const auto& [text, error] : cases) {
        const auto release = read_manifest(text, kKeys);
        // Stops the test here on an unexpected success, because error() may only be called on a
        // result that holds an error.
        ASSERT_FALSE(release.has_value()) << text;
        EXPECT_EQ(release.error(), error) << text;
    }
}

}  // namespace
}  // namespace orvanel::update
