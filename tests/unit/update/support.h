// Shared pieces of the updater tests: temporary folders, real programs, real minisign keys and
// a loopback TLS server trusted through a test certificate authority.
#pragma once

#include <httplib.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "support/httplib_server.h"
#include "support/program_run.h"
#include "support/temp_dir.h"
#include "update/update.h"

namespace orvanel::update::testing {

// The files, folders, variables, programs and servers of every test (tests/support).
using test::HttplibServer;
using test::ProgramRun;
using test::read_file;
using test::run;
using test::ScopedEnv;
using test::TempDir;
using test::write_file;

std::string base64(std::string_view bytes);
std::string unbase64(std::string_view text);

// A minisign key pair made by the minisign program in a temporary folder.
class SigningKey {
  public:
    SigningKey();
    // The public key in the form of the build setting: the two lines of a public key file
    // (comment ending in the 16-digit key id, key line) in base64. `comment_start` is the
    // comment before the id; minisign writes "untrusted comment: minisign public key " but may
    // drop leading zeros of the id, which the setting does not allow.
    std::string public_key(
        const std::string& comment_start = "untrusted comment: minisign public key: ") const;
    std::string key_line() const;  // the second line of minisign's .pub file
    std::string key_id() const;    // 16 hexadecimal digits
    // The `signature` of a manifest: the base64 text of the .minisig file minisign writes.
    std::string sign(std::string_view package, bool legacy = false,
                     const std::string& trusted_comment = "orvanel test release") const;

  private:
    TempDir folder_;
};

// The release key and an unrelated key, each made once per test program.
const SigningKey& release_key();
const SigningKey& other_key();

// A test certificate authority and a certificate for 127.0.0.1 signed by it, made once.
struct TestCertificates {
    std::filesystem::path ca_file;
    std::filesystem::path certificate;
    std::filesystem::path private_key;
};
const TestCertificates& test_certificates();

// An https server on 127.0.0.1 with a free port and the test certificate, serving the routes
// `setup` adds.
HttplibServer tls_server(const HttplibServer::Setup& setup);

// A plain http server on 127.0.0.1, to show that nothing is fetched from it.
class PlainServer {
  public:
    PlainServer();
    std::string url(const std::string& path) const { return server_.url(path); }
    int requests() const { return requests_; }

  private:
    std::atomic<int> requests_ = 0;
    HttplibServer server_;  // last: it stops before the count goes
};

// The prompt as the user answers it: records each question and gives the queued answers
// (false once they run out, like a box closed without a choice).
class ScriptedPrompt : public UpdatePrompt {
  public:
    explicit ScriptedPrompt(std::vector<bool> answers = {}) : answers_(std::move(answers)) {}
    bool ask(const PromptQuestion& question) override;
    std::vector<PromptQuestion> questions() const;

  private:
    mutable std::mutex mutex_;
    std::vector<bool> answers_;
    std::vector<PromptQuestion> questions_;
};

}  // namespace orvanel::update::testing
