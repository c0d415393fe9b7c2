// Server certificates are checked against the system's store: a certificate the store does not
// vouch for ends the download before anything is written.
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "atelier/atelier.h"
#include "atelier/jobs/download.h"
#include "atelier/jobs/operations.h"
#include "base/json.h"
#include "support/httplib_server.h"
#include "support/program_run.h"
#include "support/temp_dir.h"

namespace orvanel::atelier {
namespace {

using namespace std::chrono_literals;

TEST(DownloadTls, RefusesACertificateTheSystemDoesNotTrust) {
    const test::TempDir keys;
    const test::ProgramRun made =
        test::run({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1",
                   "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1", "-keyout",
                   (keys / "key.pem").string(), "-out", (keys / "cert.pem").string()});
    // Without a certificate there is nothing to test, so this skips instead of failing.
    if (made.exit_code != 0)
        GTEST_SKIP() << "openssl could not make a certificate: " << made.errors;

    const test::HttplibServer server(keys / "cert.pem", keys / "key.pem", [](auto& routes) {
        routes.Get("/a.txt",
                   [](const auto&, auto& res) { res.set_content("secret", "text/plain"); });
    });

    const test::TempDir folder;
    const std::string url = server.url("/a.txt");
    const Json request = {{"dir", folder.path().string()}, {"url", url}};
    // The folder check accepts every path, so the refusal has to come from the connection.
    EXPECT_EQ(download_job(
                  to_json_text(request), [](const auto&) { return true; }, 10s),
              error_result("error sending request for url (" + url + ")"));
    EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
}

}  // namespace
}  // namespace orvanel::atelier
