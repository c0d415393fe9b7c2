// URL parsing throughput over every input of the shared URL test data, in bytes of input per
// second, beside GLib's g_uri_parse on the same inputs as a speed reference. GLib follows RFC 3986
// and does far less (no host processing, no path normalisation), so the ratio is a yardstick,
// not a like-for-like race.
#include <benchmark/benchmark.h>
#include <glib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/json.h"
#include "base/url.h"

namespace {

// Loads input and base pairs from a JSON file once, then times three ways of parsing the whole
// list: Url::parse alone, Url::parse followed by href(), and GLib. Each benchmark first checks
// that there is data, then parses its bases into a vector with one slot per case, so that index i
// means the same case in both lists. One iteration is one pass over all inputs.
struct Case {
    std::string input;
    // Empty when the entry gives no base; the input is then parsed on its own.
    std::optional<std::string> base;
};

const std::vector<Case>& cases() {
    static const std::vector<Case> all = [] {
        std::vector<Case> out;
        std::ifstream in(std::filesystem::path(OV_TESTDATA_DIR) / "url" / "urltestdata.json");
        std::ostringstream text;
        text << in.rdbuf();
        const orvanel::Json data = orvanel::parse_or_null(text.str());
        // Anything but an array gives an empty list, which have_data() turns into a skipped
        // benchmark.
        if (!data.is_array())
            return out;
        for (const auto& c : data) {
            // The array may mix plain strings, used as remarks, with the test objects.
            if (!c.is_object())
                continue;
            const std::string* input = orvanel::string_member(c, "input");
            const std::string* base = orvanel::string_member(c, "base");
            if (input)
                out.push_back({*input, base ? std::optional(*base) : std::nullopt});
        }
        return out;
    }();
    return all;
}

// Counts inputs only, including those that fail to parse, and leaves out the bases: inputs of 10
// and 30 bytes over 5 iterations are reported as 200 bytes.
std::int64_t total_bytes() {
    std::int64_t bytes = 0;
    for (const auto& c : cases())
        bytes += static_cast<std::int64_t>(c.input.size());
    return bytes;
}

// Must be called before the timed loop; on false the caller returns at once, with the error
// already set on the state.
bool have_data(benchmark::State& state) {
    if (!cases().empty())
        return true;
    state.SkipWithError("URL test data absent: " OV_TESTDATA_DIR "/url/urltestdata.json");
    return false;
}

// Bases are parsed once, outside the timed loop, as a program joining references would hold them.
template <typename Base, typename Parse>
std::vector<std::optional<Base>> parsed_bases(Parse parse) {
    std::vector<std::optional<Base>> bases;
    // Pushes an entry even without a base, which keeps the indexes aligned with cases(). A base
    // that fails to parse also leaves an empty slot, so its input is parsed without one.
    for (const auto& c : cases())
        bases.push_back(c.base ? parse(*c.base) : std::nullopt);
    return bases;
}

void BM_OrvanelUrlParse(benchmark::State& state) {
    if (!have_data(state))
        return;
    const auto bases = parsed_bases<orvanel::Url>(
        [](const std::string& text) { return orvanel::Url::parse(text); });
    for (auto _ : state) {
        for (std::size_t i = 0; i < cases().size(); ++i) {
            // The pointer refers into `bases`, which must not change while the loop runs.
            auto url = orvanel::Url::parse(cases()[i].input, bases[i] ? &*bases[i] : nullptr);
            benchmark::DoNotOptimize(url);
        }
    }
    state.SetBytesProcessed(state.iterations() * total_bytes());
}
BENCHMARK(BM_OrvanelUrlParse)->Unit(benchmark::kMicrosecond);

void BM_OrvanelUrlParseAndHref(benchmark::State& state) {
    if (!have_data(state))
        return;
    const auto bases = parsed_bases<orvanel::Url>(
        [](const std::string& text) { return orvanel::Url::parse(text); });
    for (auto _ : state) {
        for (std::size_t i = 0; i < cases().size(); ++i) {
            auto url = orvanel::Url::parse(cases()[i].input, bases[i] ? &*bases[i] : nullptr);
            // Only successful parses are serialised, so the extra time over BM_OrvanelUrlParse is
            // the cost of href().
            if (url)
                benchmark::DoNotOptimize(url->href());
        }
    }
    state.SetBytesProcessed(state.iterations() * total_bytes());
}
BENCHMARK(BM_OrvanelUrlParseAndHref)->Unit(benchmark::kMicrosecond);

using GUriPtr = std::unique_ptr<GUri, decltype(&g_uri_unref)>;

void BM_GlibUriParse(benchmark::State& state) {
    if (!have_data(state))
        return;
    constexpr auto kFlags = G_URI_FLAGS_NONE;
    std::vector<GUriPtr> bases;
    for (const auto& c : cases()) {
        GUri* base = c.base ? g_uri_parse(c.base->c_str(), kFlags, nullptr) : nullptr;
        // A null base is fine here: unique_ptr does not call its deleter on null.
        bases.emplace_back(base, g_uri_unref);
    }
    for (auto _ : state) {
        for (std::size_t i = 0; i < cases().size(); ++i) {
            const char* input = cases()[i].input.c_str();
            GUri* uri = bases[i] ? g_uri_parse_relative(bases[i].get(), input, kFlags, nullptr)
                                 : g_uri_parse(input, kFlags, nullptr);
            benchmark::DoNotOptimize(uri);
            // A failed parse returns null, which g_uri_unref does not accept. Releasing inside the
            // loop is timed, as is the destruction of `url` in the other benchmarks.
            if (uri)
                g_uri_unref(uri);
        }
    }
    state.SetBytesProcessed(state.iterations() * total_bytes());
}
BENCHMARK(BM_GlibUriParse)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
