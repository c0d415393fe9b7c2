// The build settings of the update channel are checked when the build is configured.
#include <gtest/gtest.h>

#include "support.h"
#include "update/minisign.h"
#include "update/update.h"

namespace orvanel::update {
namespace {

using testing::base64;
using testing::run;
using testing::SigningKey;
using testing::unbase64;

constexpr const char* kGoodToken = "WV5HTyfzqk5tD8F338xIVHoo";

// Runs the settings script alone in CMake's script mode, without configuring a project. The -D
// options have to stand before -P, or the script would not see the variables.
testing::ProgramRun configure(const std::string& token, const std::string& key,
                              const std::string& kind) {
    return run({"cmake", "-DOV_UPDATE_TOKEN=" + token, "-DOV_UPDATE_PUBKEY=" + key,
                "-DOV_PACKAGE_KIND=" + kind, "-P",
                std::string(OV_SOURCE_DIR) + "/cmake/update_settings.cmake"});
}

TEST(UpdateSettings, TheBuiltInKeyIsReadable) {
    // The address only fills the parameter; the test looks at the key alone. It goes through the
    // same reader that the other tests use, so a key that the program could not parse fails here.
    const auto key =
        read_public_key(built_in_channel(Url::parse("https://e.test/").value()).public_key);
    EXPECT_TRUE(key.has_value()) << key.error();
}

TEST(UpdateSettings, ConfigureAcceptsTheRightForms) {
    const SigningKey key;
    const std::string minisign_form = key.public_key("untrusted comment: minisign public key ");
    for (const std::string& setting : {key.public_key(), minisign_form}) {
        // Two key forms with four kinds make eight runs of CMake.
        for (const std::string kind : {"", "deb", "rpm", "appimage"}) {
            const auto result = configure(kGoodToken, setting, kind);
            EXPECT_EQ(result.exit_code, 0) << result.output << result.errors;
        }
    }
    // The dash and the underscore are allowed in a token; this one has twelve of them and twelve
    // letters, 24 characters in all.
    EXPECT_EQ(configure("-_-_-_-_-_-_abcdefghijkl", key.public_key(), "").exit_code, 0);
}

TEST(UpdateSettings, ConfigureRefusesWrongValues) {
    const SigningKey key;
    const std::string comment = "untrusted comment: minisign public key " + key.key_id();
    const std::string key_line = key.key_line();
    std::string other_id = comment;
    // Changes the last digit of the id in the comment, so that it no longer matches the id inside
    // the key line.
    other_id.back() = other_id.back() == '0' ? '1' : '0';
    std::string raw_key = unbase64(key_line);
    // Spoils the first byte of the algorithm tag, so Ed becomes Xd.
    raw_key[0] = 'X';
    struct Case {
        std::string token;
        std::string key;
        std::string kind;
        std::string words;
    };
    // Each case has one wrong value, so the message can come from that value only. The tokens with
    // + and = have the right length and fail on the character. Adding AAAA makes the key 156
    // characters long, while the other bad keys keep the length of 152 and so reach the checks of
    // their content.
    const std::vector<Case> cases = {
        {"short", key.public_key(), "", "OV_UPDATE_TOKEN must be 24 characters"},
        {std::string(kGoodToken) + "A", key.public_key(), "", "OV_UPDATE_TOKEN must be"},
        {"WV5HTyfzqk5tD8F338xIVHo+", key.public_key(), "", "OV_UPDATE_TOKEN must be"},
        {"WV5HTyfzqk5tD8F338xIVHo=", key.public_key(), "", "OV_UPDATE_TOKEN must be"},
        {kGoodToken, key.public_key() + "AAAA", "", "instead of 152"},
        {kGoodToken, std::string(152, '-'), "", "it is not standard base64"},
        {kGoodToken, base64(other_id + "\n" + key_line + "\n"), "", "but the key is"},
        {kGoodToken, base64(comment + "\n" + base64(raw_key) + "\n"), "",
         "does not start with the algorithm tag Ed"},
        {kGoodToken, base64(comment + " \n" + key_line + "\n"), "",
         "does not end with a 16-digit key id"},
        {kGoodToken, base64(comment.substr(0, comment.size() - 1) + "\n" + key_line + "\n"), "",
         "does not end with a 16-digit key id"},
        {kGoodToken, base64(comment + "\n" + key_line + "\r"), "",
         "byte that is not printable ASCII"},
        {kGoodToken, base64(comment + "\n" + key_line + "x"), "", "not two lines"},
        {kGoodToken, key.public_key(), "snap", "OV_PACKAGE_KIND must be"},
    };
    for (const Case& c : cases) {
        const auto result = configure(c.token, c.key, c.kind);
        EXPECT_NE(result.exit_code, 0) << c.words;
        // CMake wraps long messages; compare without the line breaks.
        std::string output;
        // Both streams are searched, so it does not matter which one CMake writes the message to.
        for (char ch : result.output + result.errors) {
            if (ch != '\n')
                output += ch;
        }
        std::string collapsed;
        // A wrapped line starts with an indent, so removing the newline can leave several spaces
        // between two words. Keeping one of each run makes the text match the words in the table,
        // which have single spaces.
        for (char ch : output) {
            if (!(ch == ' ' && !collapsed.empty() && collapsed.back() == ' '))
                collapsed += ch;
        }
        EXPECT_NE(collapsed.find(c.words), std::string::npos) << c.words << "\n"
                                                              << result.output << result.errors;
    }
}

}  // namespace
}  // namespace orvanel::update
