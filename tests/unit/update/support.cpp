/*
 * Runs the real minisign and openssl programs to make keys, signatures and certificates for the
 * updater tests, and implements the servers and the prompt those tests talk to. Each key pair
 * lives in a temporary folder of its own: the constructor writes the two key files, and the other
 * methods read them back or sign with them. The shared keys and certificates are made on first use
 * and kept in function-local statics. A minisign or openssl run that exits with a code other than
 * zero becomes a std::runtime_error carrying its output.
 */
#include "support.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <cstdlib>

namespace orvanel::update::testing {

std::string base64(std::string_view bytes) {
    gchar* text = g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
    std::string result = text;
    g_free(text);
    return result;
}

std::string unbase64(std::string_view text) {
    gsize length = 0;
    // GLib expects text ending in a zero byte, which a view need not have, so it gets a copy. The
    // decoded bytes may hold zeros themselves, hence the explicit length below.
    guchar* bytes = g_base64_decode(std::string(text).c_str(), &length);
    std::string result(reinterpret_cast<const char*>(bytes), length);
    g_free(bytes);
    return result;
}

SigningKey::SigningKey() {
    // -W leaves the secret key without a password, so minisign does not stop to ask for one.
    const ProgramRun made = run({"minisign", "-G", "-W", "-p", (folder_.path() / "key.pub"), "-s",
                                 (folder_.path() / "key.sec")});
    if (made.exit_code != 0)
        throw std::runtime_error("minisign -G failed: " + made.output + made.errors);
}

std::string SigningKey::key_line() const {
    const std::string file = read_file(folder_.path() / "key.pub");
    const std::size_t start = file.find('\n') + 1;
    return file.substr(start, file.find('\n', start) - start);
}

std::string SigningKey::key_id() const {
    const std::string bytes = unbase64(key_line());
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string id;
    // The decoded key line starts with two algorithm bytes, then the eight id bytes, lowest first.
    // Reading from index 9 down to 2 puts the highest byte first, and a byte 0x0A gives "0A", so
    // leading zeros stay and the id has 16 digits.
    for (std::size_t i = 9; i >= 2; --i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        id += kDigits[byte >> 4];
        id += kDigits[byte & 15];
    }
    return id;
}

std::string SigningKey::public_key(const std::string& comment_start) const {
    return base64(comment_start + key_id() + "\n" + key_line() + "\n");
}

std::string SigningKey::sign(std::string_view package, bool legacy,
                             const std::string& trusted_comment) const {
    // Each call on one key reuses these two file names, so calls on the same key must not overlap.
    const auto file = folder_.path() / "package";
    const auto signature = folder_.path() / "package.minisig";
    write_file(file, package);
    std::vector<std::string> argv = {"minisign", "-S",           "-s", folder_.path() / "key.sec",
                                     "-m",       file,           "-x", signature,
                                     "-t",       trusted_comment};
    if (legacy)
        argv.push_back("-l");
    const ProgramRun signed_run = run(argv);
    if (signed_run.exit_code != 0)
        throw std::runtime_error("minisign -S failed: " + signed_run.output + signed_run.errors);
    return base64(read_file(signature));
}

const SigningKey& release_key() {
    static const SigningKey key;
    return key;
}

const SigningKey& other_key() {
    static const SigningKey key;
    return key;
}

namespace {

void openssl(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv = {"openssl"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    const ProgramRun made = run(argv);
    if (made.exit_code != 0)
        throw std::runtime_error("openssl failed: " + made.output + made.errors);
}

TestCertificates make_certificates(const std::filesystem::path& folder) {
    const auto ca_key = folder / "ca.key";
    const auto ca = folder / "ca.pem";
    const auto key = folder / "server.key";
    const auto request = folder / "server.csr";
    const auto certificate = folder / "server.pem";
    const auto extensions = folder / "server.ext";
    openssl({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
             "-keyout", ca_key, "-out", ca, "-days", "2", "-subj", "/CN=Orvanel test authority",
             "-addext", "basicConstraints=critical,CA:TRUE", "-addext",
             "keyUsage=critical,keyCertSign,cRLSign"});
    openssl({"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
             "-keyout", key, "-out", request, "-subj", "/CN=127.0.0.1"});
    // The address goes into subjectAltName because TLS clients match an IP address there. The
    // extensions are given at signing, as "x509 -req" does not take them from the request by
    // default.
    write_file(extensions, "subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n");
    openssl({"x509", "-req", "-in", request, "-CA", ca, "-CAkey", ca_key, "-CAcreateserial", "-out",
             certificate, "-days", "2", "-extfile", extensions});
    return {ca, certificate, key};
}

}  // namespace

const TestCertificates& test_certificates() {
    // Static like the certificates, because the paths they hold point into this folder.
    static TempDir folder;
    static const TestCertificates certificates = make_certificates(folder.path());
    return certificates;
}

HttplibServer tls_server(const HttplibServer::Setup& setup) {
    return HttplibServer(test_certificates().certificate, test_certificates().private_key, setup);
}

PlainServer::PlainServer()
    : server_([this](httplib::Server& routes) {
          // Answers before any route is looked up, so a request for whatever path is counted and
          // gets a 500.
          routes.set_pre_routing_handler(
              [this](const httplib::Request&, httplib::Response& response) {
                  ++requests_;
                  response.status = 500;
                  return httplib::Server::HandlerResponse::Handled;
              });
      }) {}

bool ScriptedPrompt::ask(const PromptQuestion& question) {
    const std::lock_guard lock(mutex_);
    // Recorded before the answers are checked, so a question that finds the queue empty still
    // shows up in questions().
    questions_.push_back(question);
    if (answers_.empty())
        return false;
    const bool answer = answers_.front();
    answers_.erase(answers_.begin());
    return answer;
}

std::vector<PromptQuestion> ScriptedPrompt::questions() const {
    const std::lock_guard lock(mutex_);
    return questions_;
}

}  // namespace orvanel::update::testing
