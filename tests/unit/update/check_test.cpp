// One check against a loopback https server: find, download, ask, verify, install, restart.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "base/json.h"
#include "support.h"
#include "update/update.h"

namespace orvanel::update {
namespace {

using namespace std::chrono_literals;
using testing::HttplibServer;
using testing::PlainServer;
using testing::read_file;
using testing::ScopedEnv;
using testing::ScriptedPrompt;
using testing::SigningKey;
using testing::TempDir;
using testing::write_file;

// The check fills in the double-braced parts from the channel. For the fixture's copy the path
// ends in /linux/x86_64/appimage/0.3.3.
constexpr const char* kEndpointPath =
    "/app/TESTTOKEN0123456789abcd/update/{{target}}/{{arch}}/{{bundle_type}}/{{current_version}}";
// Writes no note and exits with 1, so starting the old file by mistake cannot pass for a start of
// the new release.
const std::string kOldProgram = "#!/bin/sh\nexit 1\n";

// What the release server offers; changed by the tests while the server runs.
struct ReleaseServer {
    // Guards the fields below: the request handlers run on the server's threads while the test
    // changes or reads them.
    std::mutex mutex;
    int status = 200;
    std::string manifest;
    std::map<std::string, std::string> packages;  // path -> bytes
    std::vector<std::string> manifest_requests;
    int downloads = 0;

    // Sets the manifest only and leaves packages alone, so a test can announce a package that the
    // server does not have. `url` comes without a trailing slash because package_path begins with
    // one.
    void offer(const std::string& version, const std::string& package_path,
               const std::string& signature, const std::string& url) {
        const std::lock_guard lock(mutex);
        manifest = to_json_text(Json{{"version", version},
                                     {"notes", "Release notes"},
                                     {"pub_date", "2025-06-01T12:00:00Z"},
                                     {"url", url + package_path},
                                     {"signature", signature}});
    }
};

// Sets up an installed AppImage of version 0.3.3, an https server with a release to offer, and a
// prompt with prepared answers. A test calls offer(), then check(), and looks at what changed: the
// file, the questions, the restarts, the requests and the postponed version.
class CheckForUpdate : public ::testing::Test {
  protected:
    void SetUp() override {
        write_file(appimage_, kOldProgram);
        ::chmod(appimage_.c_str(), 0755);
        // The server already runs here, so its address is known. ca_file makes its test
        // certificate acceptable; without it the check fails, as a test below shows.
        channel_ = {.endpoint = Url::parse(server_.url(kEndpointPath)).value(),
                    .public_key = testing::release_key().public_key(),
                    .copy = {PackageKind::appimage, appimage_},
                    .version = "0.3.3",
                    .ca_file = testing::test_certificates().ca_file};
    }

    void add_routes(httplib::Server& routes) {
        routes.Get("/app/.*", [this](const httplib::Request& request, httplib::Response& response) {
            const std::lock_guard lock(release_.mutex);
            // Recorded whatever the status, so refused and empty answers count as requests as
            // well.
            release_.manifest_requests.push_back(request.path);
            response.status = release_.status;
            if (release_.status == 200)
                response.set_content(release_.manifest, "application/json");
        });
        routes.Get("/packages/.*",
                   [this](const httplib::Request& request, httplib::Response& response) {
                       const std::lock_guard lock(release_.mutex);
                       // Counted before the lookup, so a request for a package that is not there
                       // counts too.
                       ++release_.downloads;
                       const auto package = release_.packages.find(request.path);
                       if (package == release_.packages.end()) {
                           response.status = 404;
                           return;
                       }
                       response.set_content(package->second, "application/octet-stream");
                   });
    }

    // Offers `version` as a package signed by `key` (the served bytes may differ from the
    // signed ones).
    void offer(const std::string& version, const SigningKey& key, bool legacy = false,
               std::optional<std::string> served = std::nullopt) {
        // The signature always covers these bytes; `served` replaces only what goes over the wire,
        // which is how a changed package is made.
        const std::string package = program_for(version);
        const std::string path = "/packages/orvanel-" + version + ".AppImage";
        // This call takes the same mutex, which is not recursive, so it has to come before the
        // lock below.
        release_.offer(version, path, key.sign(package, legacy), server_.url(""));
        const std::lock_guard lock(release_.mutex);
        release_.packages[path] = served.value_or(package);
    }

    // A release is a program that leaves a note saying it started.
    std::string program_for(const std::string& version) const {
        // For 0.4.0 the script writes "orvanel 0.4.0" into started_. The single quotes let the
        // folder's path hold spaces.
        return "#!/bin/sh\necho orvanel " + version + " > '" + started_.string() + "'\n";
    }

    // The restart starts the new program; ending the test program is left out.
    UpdateHost host() {
        // The host takes the prompt that prompt_ points to at this moment, so a test that wants
        // other answers must replace prompt_ before it calls check().
        return {.prompt = prompt_, .restart = [this](const std::filesystem::path& program) {
                    restarts_.push_back(program);
                    return start_program(program);
                }};
    }

    // The note once it is a whole line: the shell creates the file before it writes the line
    // (in one write), so until then it reads empty.
    std::string started_note() const {
        // After ten seconds the loop gives up and returns what it has, so the caller's comparison
        // fails and shows the text.
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        std::string note;
        // empty() is asked first because back() on an empty string is undefined.
        while ((note = read_file(started_)).empty() || note.back() != '\n') {
            if (std::chrono::steady_clock::now() > deadline)
                break;
            std::this_thread::sleep_for(1ms);
        }
        return note;
    }

    std::expected<void, std::string> check() {
        // postponed_ goes in as the version not to offer again and comes back changed when the
        // answer is Later.
        return check_for_update(channel_, host(), postponed_);
    }

    int downloads() {
        const std::lock_guard lock(release_.mutex);
        return release_.downloads;
    }

    std::size_t manifest_requests() {
        const std::lock_guard lock(release_.mutex);
        return release_.manifest_requests.size();
    }

    // Fixes the language of the prompt, so the English texts compared below do not depend on the
    // machine's settings.
    const ScopedEnv language_{"LANGUAGE", "en_GB"};
    TempDir folder_;
    const std::filesystem::path appimage_ = folder_.path() / "Orvanel.AppImage";
    const std::filesystem::path started_ = folder_.path() / "started";
    ReleaseServer release_;
    // Members are built in the order they are declared and destroyed in reverse. The handlers use
    // release_, so it has to stay above the server.
    HttplibServer server_ =
        testing::tls_server([this](httplib::Server& routes) { add_routes(routes); });
    UpdateChannel channel_;
    // Without prepared answers the prompt answers Later.
    std::shared_ptr<ScriptedPrompt> prompt_ = std::make_shared<ScriptedPrompt>();
    std::vector<std::filesystem::path> restarts_;
    std::optional<std::string> postponed_;
};

TEST_F(CheckForUpdate, RestartInstallsTheSignedReleaseAndStartsTheNewFile) {
    // Signatures come in two forms, and both must be accepted. Each round resets the file, the
    // restarts and the prompt so that the counts below are for that round alone.
    for (const bool legacy : {false, true}) {
        write_file(appimage_, kOldProgram);
        restarts_.clear();
        prompt_ = std::make_shared<ScriptedPrompt>(std::vector<bool>{true});
        offer("0.4.0", testing::release_key(), legacy);

        const auto checked = check();
        ASSERT_TRUE(checked.has_value()) << checked.error();

        const auto questions = prompt_->questions();
        ASSERT_EQ(questions.size(), 1u);
        EXPECT_EQ(questions[0].title, "Orvanel update");
        EXPECT_EQ(questions[0].message,
                  "Version 0.4.0 of Orvanel is ready. Restart now to install it?");
        EXPECT_EQ(questions[0].confirm, "Restart");
        EXPECT_EQ(questions[0].cancel, "Later");
        EXPECT_EQ(read_file(appimage_), program_for("0.4.0"));
        struct stat info {};
        ::stat(appimage_.c_str(), &info);
        // The new file has to stay executable, or the restart could not run it.
        EXPECT_EQ(info.st_mode & 07777, 0755u);
        ASSERT_EQ(restarts_.size(), 1u);
        EXPECT_EQ(restarts_[0], appimage_);
        EXPECT_EQ(started_note(), "orvanel 0.4.0\n");
        // Both rounds write the same line, so a note left from the first would let the second pass
        // without a start.
        std::filesystem::remove(started_);
        EXPECT_FALSE(postponed_.has_value());
    }
    const std::lock_guard lock(release_.mutex);
    ASSERT_FALSE(release_.manifest_requests.empty());
    // The channel's version stays 0.3.3 after an install, so this is the address for both rounds.
    EXPECT_EQ(release_.manifest_requests[0],
              "/app/TESTTOKEN0123456789abcd/update/linux/x86_64/appimage/0.3.3");
}

TEST_F(CheckForUpdate, ARestartThatCannotStartTheNewCopyEndsTheCheckWithItsReason) {
    prompt_ = std::make_shared<ScriptedPrompt>(std::vector<bool>{true});
    offer("0.4.0", testing::release_key());
    // Ignores the program it is given and starts a path that does not exist, so that only the last
    // step fails.
    const UpdateHost failing{.prompt = prompt_, .restart = [](const std::filesystem::path&) {
                                 return start_program("/no/such/program");
                             }};
    const auto checked = check_for_update(channel_, failing, postponed_);
    ASSERT_FALSE(checked.has_value());
    // The system's own reason follows the colon, so only the beginning is compared.
    EXPECT_TRUE(checked.error().starts_with("cannot start /no/such/program: ")) << checked.error();
}

TEST_F(CheckForUpdate, LaterKeepsThatVersionFromBeingOfferedAgainButNotANewerOne) {
    // One answer for each of the two questions expected: 0.4.0 and later 0.4.1.
    prompt_ = std::make_shared<ScriptedPrompt>(std::vector<bool>{false, false});
    offer("0.4.0", testing::release_key());
    ASSERT_TRUE(check().has_value());
    EXPECT_EQ(postponed_, "0.4.0");
    EXPECT_EQ(prompt_->questions().size(), 1u);
    // The package is fetched before the question is asked, so a Later still costs one download.
    EXPECT_EQ(downloads(), 1);

    ASSERT_TRUE(check().has_value());  // still 0.4.0: no download, no prompt
    EXPECT_EQ(prompt_->questions().size(), 1u);
    EXPECT_EQ(downloads(), 1);

    offer("0.4.1", testing::release_key());
    ASSERT_TRUE(check().has_value());
    ASSERT_EQ(prompt_->questions().size(), 2u);
    EXPECT_EQ(prompt_->questions()[1].message,
              "Version 0.4.1 of Orvanel is ready. Restart now to install it?");
    EXPECT_EQ(downloads(), 2);
    // The newer version takes the place of 0.4.0; only one postponed version is kept.
    EXPECT_EQ(postponed_, "0.4.1");
    EXPECT_EQ(read_file(appimage_), kOldProgram);
    EXPECT_TRUE(restarts_.empty());
}

// The loop keeps the postponed version from one check to the next.
TEST_F(CheckForUpdate, TheLoopAsksOnceForAPostponedRelease) {
    offer("0.4.0", testing::release_key());
    std::jthread loop([this](std::stop_token stop) {
        // No wait before the first check and 1 ms between checks, so several checks fit into a
        // short test.
        update_loop(channel_, host(), {.first_wait = 0ms, .interval = 1ms}, stop);
    });
    // Waits for four requests, that is the check that asks and three repeats, and gives up after
    // 10000 rounds of at least 1 ms.
    for (int i = 0; i < 10000 && manifest_requests() < 4; ++i)
        std::this_thread::sleep_for(1ms);
    loop.request_stop();
    // Joined before the results are read, so no check is still under way when the questions and
    // downloads are counted.
    loop.join();
    EXPECT_GE(manifest_requests(), 4u);
    EXPECT_EQ(prompt_->questions().size(), 1u);
    EXPECT_EQ(downloads(), 1);
    EXPECT_EQ(read_file(appimage_), kOldProgram);
}

TEST_F(CheckForUpdate, NoNewerReleaseMeansNothingHappens) {
    // None of these is newer than 0.3.3: a pre-release such as 0.3.3-rc.1 sorts before its
    // release, text after + does not count in the order, and 0.2.9 loses on the middle number.
    for (const std::string version : {"0.3.3", "0.3.3-rc.1", "0.3.2", "0.3.3+rebuild.2", "0.2.9"}) {
        offer(version, testing::release_key());
        const auto checked = check();
        EXPECT_TRUE(checked.has_value()) << version << ": " << checked.error();
    }
    {
        const std::lock_guard lock(release_.mutex);
        // With 204 the handler sends no manifest, and the check must take that as no update rather
        // than as an error.
        release_.status = 204;
    }
    EXPECT_TRUE(check().has_value());
    EXPECT_TRUE(prompt_->questions().empty());
    EXPECT_EQ(downloads(), 0);
    EXPECT_EQ(read_file(appimage_), kOldProgram);
}

TEST_F(CheckForUpdate, APackageThatFailsVerificationIsNotInstalledAndIsOfferedAgain) {
    struct Case {
        const SigningKey* key;
        std::optional<std::string> served;
        std::string error;
    };
    // First the right bytes signed by a key that the channel does not know, then the right key
    // with a line added after signing. The first text is only a beginning, since the key follows
    // it.
    const std::vector<Case> cases = {
        {&testing::other_key(), std::nullopt, "the package was signed with key "},
        {&testing::release_key(), program_for("0.4.0") + "# tampered\n",
         "the package's signature does not verify"},
    };
    for (const Case& c : cases) {
        // One Restart for each attempt: the question comes before the signature check, so each
        // failing attempt uses up an answer.
        prompt_ = std::make_shared<ScriptedPrompt>(std::vector<bool>{true, true});
        offer("0.4.0", *c.key, false, c.served);
        // The second attempt shows that the failure did not postpone 0.4.0: it is offered and
        // refused once more.
        for (int attempt = 0; attempt < 2; ++attempt) {
            const auto checked = check();
            ASSERT_FALSE(checked.has_value());
            EXPECT_TRUE(checked.error().starts_with(c.error)) << checked.error();
        }
        EXPECT_EQ(prompt_->questions().size(), 2u) << "a failed install does not count as Later";
        EXPECT_FALSE(postponed_.has_value());
        EXPECT_EQ(read_file(appimage_), kOldProgram);
        EXPECT_TRUE(restarts_.empty());
    }
}

TEST_F(CheckForUpdate, SystemPackagesAskWithThePasswordNote) {
    // Overrides the fixture's English for this test; the region CH still leads to the German
    // texts.
    const ScopedEnv german("LANGUAGE", "de_CH");
    // A system package is installed with the user's password, which is what the extra paragraph
    // announces. The answer is Later, so nothing is installed here.
    channel_.copy = {PackageKind::deb, "/usr/bin/orvanel"};
    offer("0.4.0", testing::release_key());
    ASSERT_TRUE(check().has_value());  // answered "Später"
    const auto questions = prompt_->questions();
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].title, "Update von Orvanel");
    EXPECT_EQ(questions[0].message,
              "Version 0.4.0 von Orvanel ist bereit. Jetzt neu starten, um sie zu installieren?"
              "\n\nIhr Computer fragt eventuell nach Ihrem Passwort.");
    EXPECT_EQ(questions[0].confirm, "Neu starten");
    EXPECT_EQ(questions[0].cancel, "Später");
    const std::lock_guard lock(release_.mutex);
    // {{bundle_type}} follows the kind of the copy, so the same endpoint now ends in deb/0.3.3.
    EXPECT_EQ(release_.manifest_requests.back(),
              "/app/TESTTOKEN0123456789abcd/update/linux/x86_64/deb/0.3.3");
}

TEST_F(CheckForUpdate, AnHttpEndpointIsRefusedAndNothingIsFetched) {
    const PlainServer plain;
    channel_.endpoint = Url::parse(plain.url(kEndpointPath)).value();
    const auto checked = check();
    ASSERT_FALSE(checked.has_value());
    // The line names the address with its placeholders filled in, as it would have been asked.
    EXPECT_EQ(checked.error(),
              "refused the update endpoint " +
                  plain.url("/app/TESTTOKEN0123456789abcd/update/linux/x86_64/appimage/0.3.3") +
                  ": only https is allowed");
    // The server is running and would have counted a request, so zero shows that the refusal came
    // first.
    EXPECT_EQ(plain.requests(), 0);
}

TEST_F(CheckForUpdate, AnHttpPackageAddressIsNotFetched) {
    const PlainServer plain;
    // The manifest still arrives over https; only the package's address in it is http. The package
    // is not fetched, so what "p" holds does not matter.
    release_.offer("0.4.0", "/packages/p", testing::release_key().sign("p"), plain.url(""));
    const auto checked = check();
    ASSERT_FALSE(checked.has_value());
    EXPECT_NE(checked.error().find("http"), std::string::npos) << checked.error();
    EXPECT_EQ(plain.requests(), 0);
    EXPECT_TRUE(prompt_->questions().empty());
}

TEST_F(CheckForUpdate, FailuresOnTheChannelEndTheCheckWithTheirText) {
    offer("0.4.0", testing::release_key());
    {
        // The three failures build on each other and each strikes earlier than the one before: the
        // status, then the certificate, then the connection itself.
        const std::lock_guard lock(release_.mutex);
        release_.status = 500;
    }
    auto checked = check();
    ASSERT_FALSE(checked.has_value());
    EXPECT_EQ(checked.error(), "the update server answered with status 500");

    channel_.ca_file.clear();  // the system's authorities do not know the test server
    checked = check();
    ASSERT_FALSE(checked.has_value());
    EXPECT_NE(checked.error().find("certificate"), std::string::npos) << checked.error();

    // Port 1 on the loopback address, where no server is expected. The wording is the system's, so
    // the test asks only for some text.
    channel_.endpoint = Url::parse("https://127.0.0.1:1/update").value();
    checked = check();
    ASSERT_FALSE(checked.has_value());
    EXPECT_FALSE(checked.error().empty());
    EXPECT_TRUE(prompt_->questions().empty());
}

TEST_F(CheckForUpdate, AMissingPackageEndsTheCheckBeforeThePrompt) {
    // Goes to release_ directly, since the fixture's offer() would also put the package on the
    // server.
    release_.offer("0.4.0", "/packages/missing", testing::release_key().sign("x"), server_.url(""));
    {
        const std::lock_guard lock(release_.mutex);
        release_.packages.clear();
    }
    const auto checked = check();
    ASSERT_FALSE(checked.has_value());
    // Served as 404 by the package route, and reported before the user is asked about a release
    // that could not be installed.
    EXPECT_EQ(checked.error(),
              "downloading " + server_.url("/packages/missing") + " failed with status 404");
    EXPECT_TRUE(prompt_->questions().empty());
}

TEST_F(CheckForUpdate, ACopyThatCannotBeUpdatedFetchesNothing) {
    const std::string source(kBuiltFromSource);
    // An unknown kind is refused whatever its path, and an AppImage is refused when its own path
    // is empty, as there would be no file to replace.
    const std::pair<RunningCopy, std::string> cases[] = {
        {{PackageKind::unknown, "/usr/bin/orvanel"}, source},
        {{PackageKind::appimage, ""}, "the file of the running appimage copy is unknown"},
    };
    for (const auto& [copy, why] : cases) {
        channel_.copy = copy;
        // Equal only if the check failed with exactly this text; a successful check compares
        // unequal.
        EXPECT_EQ(check(), std::unexpected(why));
    }
    // Built from source, it says so before it looks at the endpoint: no address with an empty
    // package segment is ever named.
    channel_.copy = {PackageKind::unknown, "/usr/bin/orvanel"};
    // This http address would bring the "only https is allowed" error if it were looked at first,
    // so the text below also proves the order of the two checks.
    channel_.endpoint = Url::parse("http://127.0.0.1:1/app/t/update/{{bundle_type}}/x").value();
    EXPECT_EQ(check(), std::unexpected(source));
    const std::lock_guard lock(release_.mutex);
    EXPECT_TRUE(release_.manifest_requests.empty());
}

}  // namespace
}  // namespace orvanel::update
