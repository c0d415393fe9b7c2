#include "atelier/web/proxy.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace orvanel::atelier {
namespace {

constexpr std::array<const char*, 9> kNames = {"http_proxy",  "HTTP_PROXY", "https_proxy",
                                               "HTTPS_PROXY", "all_proxy",  "ALL_PROXY",
                                               "no_proxy",    "NO_PROXY",   "REQUEST_METHOD"};

struct ProxyCase {
    std::string name;
    std::vector<std::pair<std::string, std::string>> environment;
    std::string http;
    std::string https;
};

std::ostream& operator<<(std::ostream& out, const ProxyCase& c) {
    return out << c.name;
}

class ProxyFor : public testing::TestWithParam<ProxyCase> {};

TEST_P(ProxyFor, PicksTheVariableForTheScheme) {
#ifdef _WIN32
    // One variable there whatever the letter case of its name: a case that tells the two
    // spellings apart does not arise.
    if (GetParam().name == "LowerWins" || GetParam().name == "CgiIgnoresUpperHttp")
        GTEST_SKIP() << "Windows' environment names ignore letter case";
#endif
    // The names left unset go first: where the letter case does not tell names apart, unsetting
    // one spelling after the other was set would remove it.
    std::vector<test::ScopedEnvs::Setting> settings;
    std::vector<test::ScopedEnvs::Setting> set;
    for (const char* name : kNames) {
        std::optional<std::string> value;
        for (const auto& [set_name, set_value] : GetParam().environment)
            if (set_name == name)
                value = set_value;
        (value ? set : settings).emplace_back(name, value);
    }
    settings.insert(settings.end(), set.begin(), set.end());
    const test::ScopedEnvs environment(settings);
    EXPECT_EQ(proxy_for("http"), GetParam().http);
    EXPECT_EQ(proxy_for("https"), GetParam().https);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProxyFor,
    testing::Values(
        ProxyCase{"None", {}, "", ""}, ProxyCase{"LowerHttp", {{"http_proxy", "h:1"}}, "h:1", ""},
        ProxyCase{"UpperHttp", {{"HTTP_PROXY", "H:1"}}, "H:1", ""},
        ProxyCase{"LowerWins", {{"http_proxy", "h:1"}, {"HTTP_PROXY", "H:1"}}, "h:1", ""},
        ProxyCase{"UpperHttps", {{"HTTPS_PROXY", "S:1"}}, "", "S:1"},
        ProxyCase{"AllForBoth", {{"ALL_PROXY", "a:1"}}, "a:1", "a:1"},
        ProxyCase{"SchemeBeforeAll", {{"all_proxy", "a:1"}, {"https_proxy", "s:1"}}, "a:1", "s:1"},
        ProxyCase{"EmptyIsUnset", {{"http_proxy", ""}, {"HTTP_PROXY", "H:1"}}, "H:1", ""},
        ProxyCase{
            "CgiIgnoresUpperHttp", {{"REQUEST_METHOD", "GET"}, {"HTTP_PROXY", "H:1"}}, "", ""}),
    [](const auto& info) { return info.param.name; });

// What the HTTP client is handed: a proxy the environment names goes through as it is; without
// one, Linux connects directly and Windows leaves the choice to the user's proxy settings.
TEST(RequestProxy, IsTheNamedProxyElseTheSystemsDefault) {
    std::vector<test::ScopedEnvs::Setting> unset;
    for (const char* name : kNames)
        unset.emplace_back(name, std::nullopt);
    const test::ScopedEnvs none(unset);
#ifdef _WIN32
    const std::optional<std::string> unnamed = std::nullopt;
#else
    const std::optional<std::string> unnamed = "";
#endif
    EXPECT_EQ(request_proxy("http"), unnamed);
    EXPECT_EQ(request_proxy("https"), unnamed);
    const test::ScopedEnv http("HTTP_PROXY", "http://127.0.0.1:3128");
    EXPECT_EQ(request_proxy("http"), "http://127.0.0.1:3128");
    EXPECT_EQ(request_proxy("https"), unnamed);
    const test::ScopedEnv empty("HTTPS_PROXY", "");
    EXPECT_EQ(request_proxy("https"), unnamed);
}

TEST(HostsWithoutProxy, ReadsEitherSpelling) {
    const test::ScopedEnv lower("no_proxy", std::nullopt);
    const test::ScopedEnv upper("NO_PROXY", "localhost,.lan");
    EXPECT_EQ(hosts_without_proxy(), "localhost,.lan");
    const test::ScopedEnv lower_set("no_proxy", "example.org");
    EXPECT_EQ(hosts_without_proxy(), "example.org");
}

}  // namespace
}  // namespace orvanel::atelier
