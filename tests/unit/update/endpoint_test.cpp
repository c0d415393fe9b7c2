/*
 * Covers how the update address is built and how it is filled in for a request.
 * update_endpoint_with joins an origin, a token and a path of placeholders; update_endpoint does
 * the same with the build's own token; request_url then puts in the platform, the package kind and
 * the version. Parsing the address percent-encodes the braces, so href() holds %7B%7B where the
 * text had {{, and request_url must know both spellings.
 */
#include "update/endpoint.h"

#include <gtest/gtest.h>

namespace orvanel::update {
namespace {

constexpr const char* kPlaceholders =
    "/update/%7B%7Btarget%7D%7D/%7B%7Barch%7D%7D/%7B%7Bbundle_type%7D%7D/"
    "%7B%7Bcurrent_version%7D%7D";

TEST(UpdateEndpoint, JoinsTheOriginTextTheTokenAndThePlaceholders) {
    // Slashes at the end are dropped, however many, while a path is kept. The parser lowers the
    // host's case and drops port 443, the default for https, but keeps 8443. Plain http passes
    // here; it is the check that refuses it.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"https://orvanel.app", "https://orvanel.app"},
        {"https://orvanel.app/", "https://orvanel.app"},
        {"https://orvanel.app///", "https://orvanel.app"},
        {"https://orvanel.app:8443", "https://orvanel.app:8443"},
        {"https://ORVANEL.app:443", "https://orvanel.app"},
        {"https://orvanel.app/site/", "https://orvanel.app/site"},
        {"http://orvanel.app", "http://orvanel.app"},
    };
    for (const auto& [origin_text, start] : cases) {
        const auto endpoint = update_endpoint_with(origin_text, "abcdefghijklmnopqrstuv-_");
        ASSERT_TRUE(endpoint.has_value()) << origin_text;
        EXPECT_EQ(endpoint->href(), start + "/app/abcdefghijklmnopqrstuv-_" + kPlaceholders)
            << origin_text;
    }
}

TEST(UpdateEndpoint, TextThatIsNotAUrlGivesTheParsersReason) {
    // No text at all, no scheme, a space in the host, and a port without a host.
    for (const char* origin_text : {"", "orvanel.app", "https://exa mple.app", "https://:443"}) {
        const auto endpoint = update_endpoint_with(origin_text, "abcdefghijklmnopqrstuv-_");
        ASSERT_FALSE(endpoint.has_value()) << origin_text;
        EXPECT_FALSE(endpoint.error().empty());
    }
}

TEST(UpdateEndpoint, TheBuiltInOneCarriesTheBuildsToken) {
    const auto endpoint = update_endpoint("https://orvanel.app/");
    ASSERT_TRUE(endpoint.has_value());
    const std::string href = endpoint->href();
    ASSERT_TRUE(href.starts_with("https://orvanel.app/app/")) << href;
    EXPECT_EQ(href.find('/', 24), 24u + 24u) << href;
    EXPECT_TRUE(href.ends_with(kPlaceholders)) << href;
    // A request fills what the URL parser encoded.
    EXPECT_EQ(request_url(href, PackageKind::deb, "0.3.3").substr(48),
              "/update/linux/x86_64/deb/0.3.3");
}

TEST(RequestUrl, FillsThePlaceholdersAsWrittenAndPercentEncoded) {
    const std::string written =
        "https://site.test/app/TOKEN/update/{{target}}/{{arch}}/{{bundle_type}}/"
        "{{current_version}}";
    const std::string encoded =
        "https://site.test/app/TOKEN/update/%7B%7Btarget%7D%7D/%7B%7Barch%7D%7D/"
        "%7B%7Bbundle_type%7D%7D/%7B%7Bcurrent_version%7D%7D";
    for (const std::string& endpoint : {written, encoded}) {
        EXPECT_EQ(request_url(endpoint, PackageKind::deb, "0.3.3"),
                  "https://site.test/app/TOKEN/update/linux/x86_64/deb/0.3.3");
        EXPECT_EQ(request_url(endpoint, PackageKind::appimage, "1.0.0-rc.1"),
                  "https://site.test/app/TOKEN/update/linux/x86_64/appimage/1.0.0-rc.1");
    }
    // A placeholder may occur more than once, in the query as well as the path, and in both
    // spellings within one address.
    EXPECT_EQ(request_url("https://s.test/{{arch}}?a={{arch}}&b=%7B%7Barch%7D%7D", PackageKind::rpm,
                          "0.3.3"),
              "https://s.test/x86_64?a=x86_64&b=x86_64");
}

}  // namespace
}  // namespace orvanel::update
