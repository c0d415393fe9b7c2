// Server certificates are checked against the system's store: a certificate the store does not
// vouch for ends the download before anything is written.
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "atelier/atelier.h"
#include "atelier/jobs/download.h"
#include "atelier/jobs/operations.h"
#include "base/json.h"
#include "support/temp_dir.h"

namespace orvanel::atelier {
namespace {

using namespace std::chrono_literals;

TEST(DownloadTls, RefusesACertificateTheSystemDoesNotTrust) {
    const test::TempDir keys;
    const std::string command =
        "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1"
        " -addext subjectAltName=IP:127.0.0.1 -keyout " +
        (keys / "key.pem").string() + " -out " + (keys / "cert.pem").string() + " 2>/dev/null";
    if (std::system(command.c_str()) != 0)
        GTEST_SKIP() << "openssl could not make a certificate";

    httplib::SSLServer server((keys / "cert.pem").c_str(), (keys / "key.pem").c_str());
    server.Get("/a.txt", [](const auto&, auto& res) { res.set_content("secret", "text/plain"); });
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread thread([&] { server.listen_after_bind(); });
    while (!server.is_running())
        std::this_thread::sleep_for(1ms);

    const test::TempDir folder;
    const std::string url = "https://127.0.0.1:" + std::to_string(port) + "/a.txt";
    const Json request = {{"dir", folder.path().string()}, {"url", url}};
    EXPECT_EQ(download_job(
                  to_json_text(request), [](const auto&) { return true; }, 10s),
              error_result("error sending request for url (" + url + ")"));
    EXPECT_TRUE(std::filesystem::is_empty(folder.path()));

    server.stop();
    thread.join();
}

}  // namespace
}  // namespace orvanel::atelier
