// A real update through the package. The deb of this version, installed with dpkg, finds a
// newer release on its update channel (a loopback https server standing for the site), asks,
// is answered "Restart", and installs it with `pkexec orvanel-install-update`, the helper the
// package ships, which runs dpkg; then the new version starts. pkexec is a stand-in on PATH that
// runs its arguments (the test runs as root, without a polkit agent); the helper, apt's
// dependency check and dpkg are the real ones.
//
// The test's certificate authority reaches the installed program the way any trust does, through
// the system's certificate store: in a mount namespace of the test's own, the store holds only
// the test authority and /etc/hosts sends the site's host name to loopback. The program itself
// has no way to be handed an authority.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "harness.h"
#include "support.h"
#include "support/httplib_server.h"
#include "support/sealed_file.h"

namespace orvanel::package_test {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using e2e::Clock;
using e2e::Program;
using e2e::ScratchDesktop;

constexpr const char* kOrigin = OV_UPDATE_ORIGIN;
constexpr const char* kProgram = "/usr/bin/orvanel";
constexpr const char* kInstaller = "/usr/libexec/orvanel/orvanel-install-update";
// The first check comes 20 seconds after start; then the download and the prompt.
constexpr auto kPromptWait = 90s;
constexpr auto kInstallWait = 180s;

std::string host() {
    return std::string(kOrigin).substr(std::string("https://").size());
}

const fs::path& releases() {
    static const fs::path folder = OV_UPDATE_RELEASES;
    return folder;
}

std::string next_version() {
    return lines_of(read_file(releases() / "next-version")).at(0);
}

fs::path release_package() {
    return releases() / ("orvanel_" + next_version() + "_amd64.deb");
}

// The same release with one more dependency, on a package no machine has.
fs::path release_needing_more() {
    return releases() / ("orvanel_" + next_version() + "+needs_amd64.deb");
}

// A certificate authority made for the run and a certificate for the site's host signed by it.
void make_certificates(const fs::path& folder) {
    const std::string in = "cd " + quoted(folder.string()) + " && ";
    const std::string ec = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
    write_file(folder / "server.ext",
               "subjectAltName=DNS:" + host() + "\nbasicConstraints=CA:FALSE\n");
    for (const std::string& step :
         {"openssl req -x509" + ec +
              " -keyout ca.key -out ca.pem -days 2 -subj '/CN=Orvanel package test authority'"
              " -addext basicConstraints=critical,CA:TRUE"
              " -addext keyUsage=critical,keyCertSign,cRLSign",
          "openssl req" + ec + " -keyout server.key -out server.csr -subj /CN=" + host(),
          std::string("openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial"
                      " -out server.pem -days 2 -extfile server.ext")}) {
        const test::ProgramRun made = run(in + step);
        ASSERT_EQ(made.exit_code, 0) << step << "\n" << made.output;
    }
}

// This process and what it starts see `replacement` at `target`; the machine does not.
void bind_privately(const fs::path& replacement, const fs::path& target) {
    ASSERT_EQ(::mount(replacement.c_str(), target.c_str(), nullptr, MS_BIND, nullptr), 0)
        << target << ": " << std::strerror(errno);
}

// The site on loopback https: its entry page, the update channel and the release files.
class ReleaseServer {
  public:
    struct Request {
        std::string path;
        std::string user_agent;
    };

    ReleaseServer(const fs::path& certificates, fs::path package, std::string signature)
        : package_(std::move(package)),
          signature_(std::move(signature)),
          server_(
              certificates / "server.pem", certificates / "server.key",
              [this](httplib::Server& routes) { add_routes(routes); }, "127.0.0.1", 443) {}

    std::vector<Request> requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }

  private:
    std::string manifest() const {
        const Json platform = {
            {"url", std::string(kOrigin) + "/releases/" + package_.filename().string()},
            {"signature", signature_}};
        return Json({{"version", next_version()},
                     {"notes", "A release of the package test."},
                     {"pub_date", "2026-01-01T00:00:00Z"},
                     {"platforms", {{"linux-x86_64-deb", platform}}}})
            .dump();
    }

    void add_routes(httplib::Server& routes) {
        routes.Get("/chat", [this](const httplib::Request& request, httplib::Response& response) {
            record(request);
            response.set_content("<!DOCTYPE html><title>site</title><p>site", "text/html");
        });
        routes.Get(R"(/app/[^/]+/update/linux/x86_64/deb/([^/]+))",
                   [this](const httplib::Request& request, httplib::Response& response) {
                       record(request);
                       if (request.matches[1] == next_version()) {
                           response.status = 204;
                           return;
                       }
                       response.set_content(manifest(), "application/json");
                   });
        routes.Get(R"(/releases/([^/]+))", [this](const httplib::Request& request,
                                                  httplib::Response& response) {
            record(request);
            const fs::path file = releases() / request.matches[1].str();
            if (!fs::is_regular_file(file)) {
                response.status = 404;
                return;
            }
            response.set_content(read_file(file), "application/vnd.debian.binary-package");
        });
    }

    void record(const httplib::Request& request) {
        std::lock_guard lock(mutex_);
        requests_.push_back({request.path, request.get_header_value("User-Agent")});
    }

    fs::path package_;
    std::string signature_;
    mutable std::mutex mutex_;
    std::vector<Request> requests_;
    // Last: it stops before what its handlers use goes.
    test::HttplibServer server_;
};

std::string base64_of_file(const fs::path& file) {
    return lines_of(run("base64 -w0 " + quoted(file.string())).output).at(0);
}

class UpdateThroughThePackage : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!machine_.lacking().empty())
            GTEST_SKIP() << machine_.lacking();
        ASSERT_EQ(machine_.refusal(), "");
        // The prompt and the old copy's window go away while the test looks at windows.
        ignore_x_errors();
        folder_ = fs::temp_directory_path() / ("ov-package-update-" + std::to_string(::getpid()));
        fs::create_directories(folder_ / "bin");
        make_certificates(folder_);
        write_file(folder_ / "hosts", "127.0.0.1 " + host() + "\n127.0.0.1 localhost\n");
        // Before any thread starts: a mount namespace belongs to the thread that makes it and
        // to what that thread starts afterwards.
        ASSERT_EQ(::unshare(CLONE_NEWNS), 0) << std::strerror(errno);
        ASSERT_EQ(::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr), 0)
            << std::strerror(errno);
        bind_privately(folder_ / "hosts", "/etc/hosts");
        bind_privately(folder_ / "ca.pem", "/etc/ssl/certs/ca-certificates.crt");

        // pkexec: records the program it was asked to run, then runs it with its arguments, as
        // pkexec does once the password is given (its environment cleared to a safe PATH).
        write_file(folder_ / "bin/pkexec", "#!/bin/sh\necho \"$1\" >> " +
                                               quoted((folder_ / "pkexec-calls").string()) +
                                               "\nexec env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin "
                                               "\"$@\"\n");
        fs::permissions(folder_ / "bin/pkexec", fs::perms::owner_all);

        const fs::path installed = releases() / ("orvanel_" + std::string(kVersion) + "_amd64.deb");
        const test::ProgramRun dpkg = run("dpkg -i " + quoted(installed.string()));
        ASSERT_EQ(dpkg.exit_code, 0) << dpkg.output;
        ASSERT_EQ(installed_version(), kVersion);
    }

    void TearDown() override {
        program_.reset();
        for (const int pid : processes_of(kProgram))
            ::kill(pid, SIGKILL);
        // The next test of this process binds anew.
        for (const char* target : {"/etc/hosts", "/etc/ssl/certs/ca-certificates.crt"})
            ::umount2(target, MNT_DETACH);
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }

    // Offers `package` with the signature in `signature_file`, starts the installed program as
    // the user does (in English, with the stand-in pkexec first on PATH), waits for its restart
    // prompt and presses "Restart" (the default button).
    void offer_and_restart(const fs::path& package, const fs::path& signature_file) {
        server_ = std::make_unique<ReleaseServer>(folder_, package, base64_of_file(signature_file));
        program_ = std::make_unique<Program>(
            desktop_, kProgram,
            std::vector<std::string>{
                "PATH=" + (folder_ / "bin").string() + ":" + std::getenv("PATH"), "LANGUAGE=en"});
        ASSERT_TRUE(e2e::wait_program_window(program_->pid())) << program_->error_output();
        std::optional<unsigned long> prompt;
        e2e::wait_until(
            [&] {
                for (const unsigned long window : e2e::program_windows(program_->pid())) {
                    if (e2e::window_facts(window).title == "Orvanel update")
                        prompt = window;
                }
                return prompt.has_value();
            },
            kPromptWait);
        ASSERT_TRUE(prompt) << "no restart prompt; the program said:\n" << program_->error_output();
        e2e::screenshot(e2e::artifact_path("package-update-prompt.png"));
        e2e::run_command("xdotool windowfocus --sync " + std::to_string(*prompt) +
                         " key --clearmodifiers Return");
    }

    std::vector<std::string> pkexec_calls() const {
        return lines_of(read_file(folder_ / "pkexec-calls"));
    }

    InstallsPackage machine_;
    fs::path folder_;
    ScratchDesktop desktop_;
    std::unique_ptr<ReleaseServer> server_;
    std::unique_ptr<Program> program_;
};

TEST_F(UpdateThroughThePackage, ASignedReleaseIsInstalledWithDpkgAndTheNewVersionStarts) {
    const auto started = Clock::now();
    offer_and_restart(release_package(), release_package().string() + ".minisig");
    ASSERT_FALSE(HasFatalFailure());

    ASSERT_TRUE(e2e::wait_until([] { return installed_version() == next_version(); }, kInstallWait))
        << "installed: " << installed_version().value_or("nothing") << "\n"
        << program_->error_output();
    EXPECT_EQ(pkexec_calls(), std::vector<std::string>{kInstaller});
    // The old copy ends and the new one opens its window and shows the site.
    EXPECT_EQ(program_->wait_exit(kInstallWait), 0) << program_->error_output();
    std::vector<int> running;
    ASSERT_TRUE(e2e::wait_until([&] { return !(running = processes_of(kProgram)).empty(); }))
        << program_->error_output();
    EXPECT_TRUE(e2e::wait_program_window(running.front())) << program_->error_output();
    const std::string new_agent = "Orvanel/" + next_version() + " (desktop)";
    EXPECT_TRUE(e2e::wait_until([&] {
        return std::ranges::any_of(server_->requests(), [&](const auto& request) {
            return request.path == "/chat" && request.user_agent.ends_with(new_agent);
        });
    })) << program_->error_output();
    // The installed copy asked as the deb it is.
    const std::string check = "/update/linux/x86_64/deb/" + std::string(kVersion);
    EXPECT_TRUE(std::ranges::any_of(
        server_->requests(), [&](const auto& request) { return request.path.ends_with(check); }));
    std::printf("update through the package: %.1f s from start to the new version's page\n",
                std::chrono::duration<double>(Clock::now() - started).count());
}

TEST_F(UpdateThroughThePackage, AReleaseWhoseSignatureDoesNotVerifyLeavesTheInstalledVersion) {
    offer_and_restart(release_package(), release_package().string() + ".bad.minisig");
    ASSERT_FALSE(HasFatalFailure());

    ASSERT_TRUE(e2e::wait_until(
        [&] { return program_->error_output().find("update check: ") != std::string::npos; },
        kInstallWait))
        << program_->error_output();
    EXPECT_EQ(installed_version(), kVersion);
    EXPECT_EQ(pkexec_calls(), std::vector<std::string>{});
    EXPECT_FALSE(program_->wait_exit(0ms)) << "the program ended";
    // It was the signature: the release had been downloaded.
    EXPECT_TRUE(std::ranges::any_of(server_->requests(), [](const auto& request) {
        return request.path == "/releases/" + release_package().filename().string();
    }));
}

// Any process of the user can start the administrator program behind the update's password
// dialog, with packages and signatures of its choosing. Run as root, as pkexec runs it, it
// installs nothing the release key did not sign as a release newer than the installed one.
TEST_F(UpdateThroughThePackage, TheInstallingHelperRefusesWhatTheReleaseKeyDidNotSignAsNewer) {
    // The attack as it stood: a package of its own named orvanel, of a high version, unsigned.
    const fs::path own = folder_ / "own";
    write_file(own / "DEBIAN/control",
               "Package: orvanel\nVersion: 99.0.0\nArchitecture: all\n"
               "Maintainer: Someone <someone@example.org>\nDescription: not a release\n x\n");
    write_file(own / "usr/share/orvanel-own/marker", "installed by someone\n");
    const test::ProgramRun built = run("dpkg-deb --root-owner-group -b " + quoted(own.string()) +
                                       " " + quoted((folder_ / "own.deb").string()));
    ASSERT_EQ(built.exit_code, 0) << built.output;
    const std::string release = read_file(release_package());
    const fs::path installed = releases() / ("orvanel_" + std::string(kVersion) + "_amd64.deb");
    const struct {
        std::string_view what;
        std::string package;
        std::string signature;
        std::string error;
    } cases[] = {
        {"an unsigned orvanel 99.0.0", read_file(folder_ / "own.deb"), "",
         "invalid signature: not a minisign signature"},
        {"the release signed by another key", release,
         base64_of_file(release_package().string() + ".bad.minisig"),
         "the package was signed with key "},
        {"the release with another release's signature", release,
         base64_of_file(release_needing_more().string() + ".minisig"),
         "the package's signature does not verify"},
        {"the installed version, signed", read_file(installed),
         base64_of_file(installed.string() + ".minisig"),
         "orvanel " + std::string(kVersion) + " is not newer than the installed " +
             std::string(kVersion)},
    };
    for (const auto& refused : cases) {
        const system::Descriptor package = test::sealed_file(refused.package);
        const system::Descriptor signature = test::sealed_file(refused.signature);
        const test::ProgramRun ran =
            test::run({kInstaller, test::name_of(package), test::name_of(signature)});
        EXPECT_EQ(ran.exit_code, 1) << refused.what << ": " << ran.output << ran.errors;
        EXPECT_TRUE(ran.errors.starts_with(refused.error)) << refused.what << ": " << ran.errors;
        EXPECT_TRUE(ran.errors.ends_with("; nothing was installed\n"))
            << refused.what << ": " << ran.errors;
        EXPECT_EQ(installed_version(), kVersion) << refused.what;
    }
    EXPECT_FALSE(fs::exists("/usr/share/orvanel-own/marker"));
    EXPECT_EQ(run("dpkg-query -W -f='${Status}' orvanel").output, "install ok installed");
    EXPECT_EQ(run("dpkg --audit").output, "");
}

// A release that needs a package this machine lacks is refused before dpkg starts: the
// installed version stays installed and configured, and the line says what is missing.
TEST_F(UpdateThroughThePackage, AReleaseNeedingAMissingPackageChangesNothingAndSaysWhatIsMissing) {
    offer_and_restart(release_needing_more(), release_needing_more().string() + ".minisig");
    ASSERT_FALSE(HasFatalFailure());

    const auto has_line = [&] {
        return program_->error_output().find("update check: ") != std::string::npos;
    };
    ASSERT_TRUE(e2e::wait_until(has_line, kInstallWait)) << program_->error_output();
    const std::string errors = program_->error_output();
    const std::string line = errors.substr(errors.find("update check: "));
    EXPECT_THAT(line, ::testing::HasSubstr(
                          "orvanel " + next_version() +
                          " was not installed, nothing was changed: it needs packages this "
                          "computer does not have: orvanel-test-absent-dependency (>= 1.0)"))
        << line;
    EXPECT_EQ(pkexec_calls(), std::vector<std::string>{kInstaller});
    EXPECT_EQ(installed_version(), kVersion);
    EXPECT_EQ(run("dpkg-query -W -f='${Status}' orvanel").output, "install ok installed");
    EXPECT_EQ(run("dpkg --audit").output, "");
    EXPECT_FALSE(program_->wait_exit(0ms)) << "the program ended";
}

}  // namespace
}  // namespace orvanel::package_test
