#include "shell/window/site_permissions.h"

#include <gtest/gtest.h>

#include "shell/window/window_texts.h"

namespace orvanel::shell {
namespace {

const Url kShell = *Url::parse("http://127.0.0.1:8080");

TEST(SitePermissions, AsksOnlyOnTheSitesPageAndGrantsItTheMicrophone) {
    struct Case {
        PermissionKind kind;
        const char* page;
        PermissionAnswer answer;
    } const cases[] = {
        {PermissionKind::microphone, "http://127.0.0.1:8080/chat", PermissionAnswer::grant},
        {PermissionKind::notifications, "http://127.0.0.1:8080/chat", PermissionAnswer::ask},
        {PermissionKind::geolocation, "http://127.0.0.1:8080/", PermissionAnswer::ask},
        {PermissionKind::camera, "http://127.0.0.1:8080/a?b", PermissionAnswer::ask},
        {PermissionKind::camera_and_microphone, "http://127.0.0.1:8080/", PermissionAnswer::ask},
        {PermissionKind::display_capture, "http://127.0.0.1:8080/", PermissionAnswer::ask},
        {PermissionKind::clipboard_read, "http://127.0.0.1:8080/", PermissionAnswer::ask},
        // Another origin's page, including the same host on another port or scheme.
        {PermissionKind::microphone, "http://localhost:8080/chat", PermissionAnswer::refuse},
        {PermissionKind::notifications, "http://127.0.0.1:8081/chat", PermissionAnswer::refuse},
        {PermissionKind::camera, "https://127.0.0.1:8080/", PermissionAnswer::refuse},
        {PermissionKind::geolocation, "orvanel://local/index.html", PermissionAnswer::refuse},
        {PermissionKind::notifications, "about:blank", PermissionAnswer::refuse},
        {PermissionKind::notifications, "", PermissionAnswer::refuse},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(permission_answer(c.kind, c.page, kShell), c.answer)
            << static_cast<int>(c.kind) << " " << c.page;
    }
    // The engine still holds the user's grant for the site's page: no second question; another
    // origin's page is refused whatever it held.
    EXPECT_EQ(permission_answer(PermissionKind::notifications, "http://127.0.0.1:8080/chat", kShell,
                                true),
              PermissionAnswer::grant);
    EXPECT_EQ(permission_answer(PermissionKind::notifications, "http://localhost:8080/chat", kShell,
                                true),
              PermissionAnswer::refuse);
}

TEST(SitePermissions, QueriesSayWhatARequestWouldDo) {
    const char* page = "http://127.0.0.1:8080/chat";
    const char* site = "http://127.0.0.1:8080";
    EXPECT_EQ(queried_state(PermissionKind::microphone, page, site, kShell, false),
              PermissionState::granted);
    EXPECT_EQ(queried_state(PermissionKind::camera, page, site, kShell, false),
              PermissionState::prompt);
    // Granted earlier, and the engine still holds that grant for the page.
    EXPECT_EQ(queried_state(PermissionKind::notifications, page, site, kShell, true),
              PermissionState::granted);
    // A frame of another origin on the site's page is refused, also the microphone.
    EXPECT_EQ(
        queried_state(PermissionKind::microphone, page, "http://localhost:8080", kShell, false),
        PermissionState::denied);
    EXPECT_EQ(
        queried_state(PermissionKind::notifications, page, "https://127.0.0.1:8080", kShell, true),
        PermissionState::denied);
    // Another origin's page, asking for itself.
    EXPECT_EQ(queried_state(PermissionKind::geolocation, "http://example.com/",
                            "http://example.com", kShell, false),
              PermissionState::denied);
    EXPECT_EQ(queried_state(PermissionKind::camera, page, "null", kShell, false),
              PermissionState::denied);
}

TEST(SitePermissions, QueryNamesTheWindowAnswers) {
    EXPECT_EQ(queried_permission("notifications"), PermissionKind::notifications);
    EXPECT_EQ(queried_permission("geolocation"), PermissionKind::geolocation);
    EXPECT_EQ(queried_permission("camera"), PermissionKind::camera);
    EXPECT_EQ(queried_permission("microphone"), PermissionKind::microphone);
    EXPECT_EQ(queried_permission("display-capture"), PermissionKind::display_capture);
    EXPECT_EQ(queried_permission("clipboard-read"), PermissionKind::clipboard_read);
    EXPECT_EQ(queried_permission("push"), std::nullopt);
    EXPECT_EQ(queried_permission("Camera"), std::nullopt);
}

TEST(SitePermissions, NamesTheAskerByHostAndGivenPort) {
    EXPECT_EQ(asking_origin_text("http://127.0.0.1:8080/chat?x#y"), "127.0.0.1:8080");
    EXPECT_EQ(asking_origin_text("https://orvanel.app:443/chat"), "orvanel.app");
    EXPECT_EQ(asking_origin_text("https://user:secret@orvanel.app/"), "orvanel.app");
    EXPECT_EQ(asking_origin_text("http://[::1]:9000/"), "[::1]:9000");
    EXPECT_EQ(asking_origin_text("no url"), "");
}

TEST(WindowTexts, SpeakTheStartPagesLanguagesByTheFirstTwoLetters) {
    struct Case {
        std::vector<std::string> languages;
        const char* allow;
        const char* block;
        const char* question;
    } const cases[] = {
        {{"en-GB", "de"}, "Allow", "Block", "127.0.0.1:8080 wants to show notifications"},
        {{"fr-CA"}, "Autoriser", "Bloquer", "127.0.0.1:8080 souhaite afficher des notifications"},
        {{"de-AT"}, "Zulassen", "Blockieren", "127.0.0.1:8080 möchte Benachrichtigungen anzeigen"},
        {{"it"}, "Consenti", "Blocca", "127.0.0.1:8080 vuole mostrare notifiche"},
        {{"es", "en"},
         "Autoriser",
         "Bloquer",
         "127.0.0.1:8080 souhaite afficher des notifications"},
        {{"EN"}, "Autoriser", "Bloquer", "127.0.0.1:8080 souhaite afficher des notifications"},
        {{}, "Autoriser", "Bloquer", "127.0.0.1:8080 souhaite afficher des notifications"},
    };
    for (const Case& c : cases) {
        const WindowTexts& texts = window_texts(c.languages);
        EXPECT_EQ(texts.allow, c.allow);
        EXPECT_EQ(texts.block, c.block);
        EXPECT_EQ(permission_question(texts, PermissionKind::notifications, "127.0.0.1:8080"),
                  c.question);
    }
}

TEST(WindowTexts, EveryLanguageAsksEveryKindNamingTheAsker) {
    for (const char* language : {"en", "fr", "de", "it"}) {
        const WindowTexts& texts = window_texts({language});
        for (int kind = 0; kind <= static_cast<int>(PermissionKind::clipboard_read); ++kind) {
            std::string question =
                permission_question(texts, static_cast<PermissionKind>(kind), "site.example");
            EXPECT_EQ(question.rfind("site.example ", 0), 0u) << language << " " << question;
            EXPECT_EQ(question.find('{'), std::string::npos) << question;
        }
    }
    EXPECT_EQ(
        permission_question(window_texts({"en"}), PermissionKind::camera_and_microphone, "a.b"),
        "a.b wants to use your camera and microphone");
    EXPECT_EQ(window_texts({"en"}).no_match, "no match");
}

}  // namespace
}  // namespace orvanel::shell
