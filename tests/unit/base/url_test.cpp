/*
 * Checks the Url type against shared JSON data files and against small tables written out here. A
 * data file is read from kDataDir, has its lone surrogates rewritten and is then parsed; when it
 * is absent, the test is skipped. Each case goes through the parser or a setter, and its parts are
 * compared with the expected ones. On a system without IDNA tables, hosts that need them may be
 * refused: such cases are set apart, after a probe confirms that the tables are really missing.
 */
#include "base/url.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <unicode/uchar.h>
#include <unicode/utf8.h>
#endif

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "base/json.h"
#include "system/unicode.h"

namespace orvanel {
namespace {

const std::filesystem::path kDataDir = std::filesystem::path(OV_TESTDATA_DIR) / "url";

// Nothing means that the file could not be opened, which the loading macro turns into a skip.
std::optional<std::string> read_text(const std::filesystem::path& path) {
    // Binary mode keeps the bytes as they are, with no line-end conversion on Windows.
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool is_surrogate_escape(std::string_view text, std::size_t at, char first_hex_low,
                         char first_hex_high) {
    // Callers also ask about the place after an escape, which may lie beyond the end; the length
    // test must come first.
    if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u')
        return false;
    const char d = static_cast<char>(std::tolower(static_cast<unsigned char>(text[at + 2])));
    const char h = static_cast<char>(std::tolower(static_cast<unsigned char>(text[at + 3])));
    return d == 'd' && h >= first_hex_low && h <= first_hex_high;
}

// The JSON reader refuses lone UTF-16 surrogates; a browser turns them into U+FFFD before a URL
// sees them, so the escapes are rewritten that way.
std::string replace_lone_surrogates(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // An escaped backslash is copied as a pair. Otherwise its second half, followed by
        // "ud800", would look like an escape though it is plain text.
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '\\') {
            out += "\\\\";
            ++i;
            continue;
        }
        const bool high = is_surrogate_escape(text, i, '8', 'b');
        const bool low = is_surrogate_escape(text, i, 'c', 'f');
        // A high surrogate directly followed by a low one is a valid pair and stays: twelve
        // characters, eleven skipped here and one by the loop.
        if (high && is_surrogate_escape(text, i + 6, 'c', 'f')) {
            out.append(text.substr(i, 12));
            i += 11;
        } else if (high || low) {
            out += "\\ufffd";
            // With the loop's own step this passes the six characters of the lone escape.
            i += 5;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Loads one of the shared URL data files, or skips the test saying which file is missing.
#define LOAD_DATA_OR_SKIP(var, name)                                     \
    const auto var##_text = read_text(kDataDir / (name));                \
    if (!var##_text) {                                                   \
        GTEST_SKIP() << "URL test data absent: " << (kDataDir / (name)); \
    }                                                                    \
    const Json var = Json::parse(replace_lone_surrogates(*var##_text))

// A missing key and a value that is not a string both read as empty text, so callers that must
// tell them apart look at the object itself.
std::string text_of(const Json& object, const char* key) {
    const std::string* s = string_member(object, key);
    return s ? *s : std::string();
}

void expect_parts(const Url& url, const Json& expected) {
    const std::pair<const char*, std::string> parts[] = {
        {"href", url.href()},         {"origin", url.origin()},     {"protocol", url.protocol()},
        {"username", url.username()}, {"password", url.password()}, {"host", url.host()},
        {"hostname", url.hostname()}, {"port", url.port()},         {"pathname", url.pathname()},
        {"search", url.search()},     {"hash", url.hash()},
    };
    for (const auto& [key, actual] : parts) {
        // Parts that the case does not list are not compared; text_of would make them look like
        // expected empty ones.
        if (expected.contains(key)) {
            EXPECT_EQ(actual, text_of(expected, key)) << key;
        }
    }
}

// Where the system has no IDNA tables (Windows without its ICU, as under wine), a host that
// needs them is refused with a reason that says so, never given a wrong ASCII form.
bool idna_available() {
    // The probe is a single accented letter, which cannot become ASCII without the tables. A
    // failure for another reason still counts as having them.
    const auto probe = system::uts46_to_ascii("\xC3\xA9");
    return probe || probe.error() != system::IdnaFailure::unavailable;
}

// A host that may need IDNA: non-ASCII as written or once percent-decoded.
bool may_need_idna(std::string_view text) {
    // A percent sign counts because its escape may decode to a non-ASCII byte.
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) >= 0x80 || c == '%'; });
}

// True when `url` failed for want of IDNA tables (a non-ASCII host on a system without them).
bool refused_without_idna(const std::expected<Url, std::string>& url, std::string_view input) {
    if (url || url.error() != "IDNA unavailable")
        return false;
    // The refusal is believed only if the probe agrees and the input could need the tables. If
    // not, the test fails here, though the caller still passes over the case.
    EXPECT_FALSE(idna_available());
    EXPECT_TRUE(may_need_idna(input));
    return true;
}

TEST(UrlData, EveryParsingCaseOfTheSharedData) {
    LOAD_DATA_OR_SKIP(cases, "urltestdata.json");
    int checked = 0;
    int without_idna = 0;
    for (const Json& c : cases) {
        // Entries that are not objects carry no case.
        if (!c.is_object())
            continue;
        const std::string input = text_of(c, "input");
        SCOPED_TRACE("input: " + input + "  base: " + c["base"].dump());
        std::optional<Url> base;
        if (c["base"].is_string())
            base = Url::parse(c["base"].get<std::string>());
        std::optional<Url> url;
        // A base that is given but does not parse leaves `url` empty, which then counts as a
        // failed parse. Without a base the input is parsed alone.
        if (base || !c["base"].is_string()) {
            const auto parsed = Url::parse_with_reason(input, base ? &*base : nullptr);
            if (refused_without_idna(parsed, input)) {
                ++without_idna;
                continue;
            }
            if (parsed)
                url = *parsed;
        }
        ++checked;
        // A case without the "failure" key must parse. The message below reads `url` only when the
        // check fails, that is, when there is a URL to read.
        if (c.value("failure", false)) {
            EXPECT_FALSE(url.has_value()) << "parsed as " << url->href();
            continue;
        }
        // Recorded without ending the test, so that the remaining cases still run.
        if (!url) {
            ADD_FAILURE() << "failed, expected " << text_of(c, "href");
            continue;
        }
        expect_parts(*url, c);
        // Serialising and parsing again gives the same URL.
        const auto again = Url::parse(url->href());
        ASSERT_TRUE(again.has_value());
        EXPECT_EQ(again->href(), url->href());
    }
    // Without a floor, an empty or shortened data file would pass with hardly a case checked.
    EXPECT_GT(checked, 800);
    if (without_idna > 0)
        std::cout << "[   INFO   ] " << without_idna << " cases refused: no IDNA on this system\n";
}

// Domains with characters newer than the Unicode version of the installed ICU cannot map yet.
bool uses_unassigned_code_points(const std::string& text) {
#ifdef _WIN32
    (void)text;
    return false;  // no ICU to ask; the system's own tables decide
#else
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    // U8_NEXT moves the index on by a whole character, so the loop has no step of its own;
    // ill-formed bytes give a negative value, which is not looked up.
    for (int32_t i = 0; i < length;) {
        UChar32 c = 0;
        U8_NEXT(s, i, length, c);
        if (c >= 0 && u_charType(c) == U_UNASSIGNED)
            return true;
    }
    return false;
#endif
}

// Each domain goes through the whole parser as the host of an https URL; ":/?#\" are
// percent-encoded first so that they reach domain processing instead of ending the host.
TEST(UrlData, EveryDomainToAsciiCaseOfTheSharedData) {
    LOAD_DATA_OR_SKIP(cases, "IdnaTestV2.json");
    int checked = 0;
    int too_new = 0;
    int without_idna = 0;
    for (const Json& c : cases) {
        // An empty domain would leave no host between the slashes of the URL built below.
        if (!c.is_object() || text_of(c, "input").empty())
            continue;
        // Only cases that expect a result are passed over; one that expects a refusal is still
        // run, whatever its characters.
        if (!c["output"].is_null() && uses_unassigned_code_points(text_of(c, "input"))) {
            ++too_new;
            continue;
        }
        std::string host;
        for (char ch : text_of(c, "input")) {
            static constexpr std::string_view kEnders = ":/?#\\";
            if (kEnders.find(ch) != std::string_view::npos) {
                static constexpr char kHex[] = "0123456789ABCDEF";
                host += '%';
                // The high half of the byte, then the low half: "?" is 3F and becomes "%3F".
                host += kHex[static_cast<unsigned char>(ch) >> 4];
                host += kHex[ch & 0xF];
            } else {
                host += ch;
            }
        }
        SCOPED_TRACE("input: " + c["input"].dump() +
                     (c.contains("comment") ? " " + c["comment"].dump() : ""));
        const auto parsed = Url::parse_with_reason("https://" + host + "/x");
        if (refused_without_idna(parsed, host)) {
            ++without_idna;
            continue;
        }
        const auto url = parsed ? std::optional<Url>(*parsed) : std::nullopt;
        ++checked;
        // A null output means that the domain must be refused.
        if (c["output"].is_null()) {
            EXPECT_FALSE(url.has_value()) << "gave host " << url->host();
            continue;
        }
        if (!url) {
            ADD_FAILURE() << "failed, expected " << text_of(c, "output");
            continue;
        }
        EXPECT_EQ(url->host(), text_of(c, "output"));
        // The path shows that the host ended where intended, with no part of the domain spilling
        // into it.
        EXPECT_EQ(url->pathname(), "/x");
        EXPECT_EQ(url->href(), "https://" + text_of(c, "output") + "/x");
    }
    // The floor on the count holds only where no domain was refused for want of tables, since
    // refused ones are not counted as checked.
    if (without_idna > 0)
        std::cout << "[   INFO   ] " << without_idna
                  << " domains refused: no IDNA on this system\n";
    else
        EXPECT_GT(checked, 2000);
    if (too_new > 0) {
#ifdef _WIN32
        std::cout << "[   INFO   ] " << too_new << " domains use characters unknown to ICU\n";
#else
        std::cout << "[   INFO   ] " << too_new << " domains use characters unknown to ICU "
                  << U_UNICODE_VERSION << "\n";
#endif
    }
}

using Setter = void (Url::*)(std::string_view);

// The parameter pairs an attribute's name, which is also its key in the data file, with the setter
// to call.
class UrlSetters : public testing::TestWithParam<std::pair<const char*, Setter>> {};

TEST_P(UrlSetters, EveryCaseOfTheSharedData) {
    LOAD_DATA_OR_SKIP(data, "setters_tests.json");
    const auto [attribute, setter] = GetParam();
    // Ends the test before the constant object is indexed with a key it lacks.
    ASSERT_TRUE(data.contains(attribute));
    for (const Json& c : data[attribute]) {
        const std::string href = text_of(c, "href");
        const std::string value = text_of(c, "new_value");
        SCOPED_TRACE("href: " + href + "  new value: " + c["new_value"].dump());
        auto url = Url::parse(href);
        ASSERT_TRUE(url.has_value());
        ((*url).*setter)(value);
        // Passed over only if all of this holds: no tables, a setter that takes a host, a value
        // that may need them, and a URL left unchanged. A wrong host would still reach the
        // comparison.
        if (!idna_available() && (setter == &Url::set_host || setter == &Url::set_hostname) &&
            may_need_idna(value) && url->href() == href) {
            continue;  // refused without IDNA tables: the URL stays as it was
        }
        expect_parts(*url, c["expected"]);
    }
}

// The attribute also names the test, so each may appear only once here.
INSTANTIATE_TEST_SUITE_P(
    UrlData, UrlSetters,
    testing::Values(std::pair{"protocol", &Url::set_protocol},
                    std::pair{"username", &Url::set_username},
                    std::pair{"password", &Url::set_password}, std::pair{"host", &Url::set_host},
                    std::pair{"hostname", &Url::set_hostname}, std::pair{"port", &Url::set_port},
                    std::pair{"pathname", &Url::set_pathname},
                    std::pair{"search", &Url::set_search}, std::pair{"hash", &Url::set_hash}),
    [](const auto& info) { return std::string(info.param.first); });

// After a refused value the URL keeps its former state; a relative reference is refused because
// the setter does not resolve it against the current URL.
TEST(UrlSetHref, ReplacesTheWholeUrlOrReportsFailure) {
    auto url = Url::parse("https://example.org/a?b#c");
    ASSERT_TRUE(url);
    EXPECT_TRUE(url->set_href("http://other.test:81/x"));
    EXPECT_EQ(url->href(), "http://other.test:81/x");
    EXPECT_FALSE(url->set_href("/relative"));
    EXPECT_EQ(url->href(), "http://other.test:81/x");
}

// The texts are compared word for word, so rewording a reason means changing this table. Port
// 65536 is one above the largest.
TEST(UrlParse, GivesAReasonForFailure) {
    const std::pair<const char*, const char*> cases[] = {
        {"/chat", "relative URL without a base"},
        {"https://exa mple.org/", "forbidden domain code point"},
        {"https://", "missing host"},
        {"https://example.org:65536/", "port out of range"},
        {"https://example.org:8o/", "invalid port"},
        {"http://[1:2::3:]/", "invalid IPv6 address"},
        {"http://1.2.3.256/", "invalid IPv4 address"},
    };
    for (const auto& [input, reason] : cases) {
        const auto url = Url::parse_with_reason(input);
        ASSERT_FALSE(url.has_value()) << input;
        EXPECT_EQ(url.error(), reason) << input;
    }
}

// The base's query and fragment are dropped. "../up" leaves "dir" and lands in "/base/", while
// "//other.test/x" keeps nothing but the scheme.
TEST(UrlJoin, AnAbsolutePathReferenceKeepsSchemeHostAndPort) {
    const auto origin = Url::parse("https://Example.ORG:8443/base/dir/?q#f");
    ASSERT_TRUE(origin);
    const auto start = origin->join("/chat");
    ASSERT_TRUE(start.has_value());
    EXPECT_EQ(start->href(), "https://example.org:8443/chat");
    EXPECT_EQ(origin->join("../up")->href(), "https://example.org:8443/base/up");
    EXPECT_EQ(origin->join("//other.test/x")->href(), "https://other.test/x");
}

// A mailto address has no folders to resolve a path against; only a fragment can be joined to it.
TEST(UrlJoin, ABaseWithAnOpaquePathRefusesPathReferences) {
    const auto mail = Url::parse("mailto:someone@example.org");
    ASSERT_TRUE(mail);
    EXPECT_TRUE(mail->has_opaque_path());
    EXPECT_FALSE(mail->join("/chat").has_value());
    EXPECT_EQ(mail->join("#top")->href(), "mailto:someone@example.org#top");
}

// A port left out equals the scheme's default, such as 443 for https. "foo" has no default, so
// there a missing port differs from 10.
TEST(UrlSameOrigin, ComparesSchemeHostAndPortWithDefaults) {
    struct Case {
        const char* a;
        const char* b;
        bool same;
    };
    const Case cases[] = {
        {"https://example.org/a", "https://example.org:443/b?c", true},
        {"http://example.org", "http://EXAMPLE.org:80/", true},
        {"ws://example.org", "ws://example.org:80", true},
        {"wss://example.org", "wss://example.org:443", true},
        {"ftp://example.org", "ftp://example.org:21", true},
        {"https://example.org", "http://example.org", false},
        {"https://example.org", "https://example.org:8443", false},
        {"https://example.org", "https://www.example.org", false},
        {"foo://example.org:10", "foo://example.org:10", true},
        {"foo://example.org", "foo://example.org:10", false},
        // Two URLs without a host agree on the host.
        {"about:blank", "about:srcdoc", true},
        {"about:blank", "data:text/plain,x", false},
    };
    for (const auto& c : cases) {
        const auto a = Url::parse(c.a);
        const auto b = Url::parse(c.b);
        ASSERT_TRUE(a && b) << c.a << " " << c.b;
        EXPECT_EQ(a->same_origin(*b), c.same) << c.a << " vs " << c.b;
        // Asked the other way round too, as the answer must not depend on the order.
        EXPECT_EQ(b->same_origin(*a), c.same) << c.b << " vs " << c.a;
    }
}

TEST(UrlParse, InvalidUtf8IsReadAsReplacementCharacters) {
    // The literal is split after FF because the "b" that follows would otherwise be read as a
    // further hex digit of the escape.
    const auto url = Url::parse(
        "https://example.org/a\xFF"
        "b?\xC3#\xE2\x82");
    ASSERT_TRUE(url);
    // The stray byte in the path, the lone lead byte in the query and the cut-off sequence in the
    // fragment each give one U+FFFD, percent-encoded as its three bytes.
    EXPECT_EQ(url->href(), "https://example.org/a%EF%BF%BDb?%EF%BF%BD#%EF%BF%BD");
}

// scheme() and protocol() differ only in the colon.
TEST(UrlParse, SchemeIsLowerCaseWithoutColon) {
    const auto url = Url::parse("HTTPS://example.org");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->scheme(), "https");
    EXPECT_EQ(url->protocol(), "https:");
}

}  // namespace
}  // namespace orvanel
