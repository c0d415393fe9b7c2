#include "shell/window/browser_key_table.h"

#include <gtest/gtest.h>

namespace orvanel::shell {
namespace {

constexpr std::uint32_t kF5 = 0xffc2;
constexpr std::uint32_t kLeft = 0xff51;
constexpr std::uint32_t kRight = 0xff53;
constexpr std::uint32_t kKeypadAdd = 0xffab;
constexpr std::uint32_t kKeypad0 = 0xffb0;
constexpr std::uint32_t kUnderscore = '_';

KeyPress key(std::uint32_t keysym, bool control = false, bool shift = false, bool alt = false) {
    return {.keysym = keysym, .control = control, .shift = shift, .alt = alt};
}

TEST(BrowserKeys, TheTableOfTheEngineOnWindows) {
    using enum BrowserCommand;
    struct Case {
        KeyPress key;
        std::optional<BrowserCommand> command;
        const char* name;
    } const cases[] = {
        {key(kF5), reload, "F5"},
        {key('r', true), reload, "Ctrl+R"},
        {key(kF5, false, true), reload_bypassing_cache, "Shift+F5"},
        {key(kF5, true), reload_bypassing_cache, "Ctrl+F5"},
        {key('R', true, true), reload_bypassing_cache, "Ctrl+Shift+R"},
        {key('+', true, true), zoom_in, "Ctrl+plus (shifted)"},
        {key('+', true), zoom_in, "Ctrl+plus"},
        {key('=', true), zoom_in, "Ctrl+="},
        {key(kKeypadAdd, true), zoom_in, "Ctrl+keypad plus"},
        {key('-', true), zoom_out, "Ctrl+minus"},
        {key('0', true), zoom_reset, "Ctrl+0"},
        {key(kKeypad0, true), zoom_reset, "Ctrl+keypad 0"},
        {key('f', true), find, "Ctrl+F"},
        {key('F', true), find, "Ctrl+F with Caps Lock"},
        {key('p', true), print, "Ctrl+P"},
        {key(kLeft, false, false, true), back, "Alt+Left"},
        {key(kRight, false, false, true), forward, "Alt+Right"},
        // Not the window's.
        {key('r'), std::nullopt, "R"},
        {key('f'), std::nullopt, "F"},
        {key('F', true, true), std::nullopt, "Ctrl+Shift+F"},
        {key('P', true, true), std::nullopt, "Ctrl+Shift+P"},
        {key(')', true, true), std::nullopt, "Ctrl+Shift+0"},
        {key(kUnderscore, true, true), std::nullopt, "Ctrl+Shift+minus"},
        {key(kLeft), std::nullopt, "Left"},
        {key(kLeft, true, false, true), std::nullopt, "Ctrl+Alt+Left"},
        {key(kRight, false, true, true), std::nullopt, "Shift+Alt+Right"},
        {key('r', true, false, true), std::nullopt, "Ctrl+Alt+R"},
        {key(kF5, false, false, true), std::nullopt, "Alt+F5"},
        {key('a', true), std::nullopt, "Ctrl+A"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(browser_command(c.key), c.command) << c.name;
    }
}

TEST(BrowserKeys, OnlyHistoryKeysAreToldByThePage) {
    using enum BrowserCommand;
    for (BrowserCommand command :
         {reload, reload_bypassing_cache, zoom_in, zoom_out, zoom_reset, find, print}) {
        EXPECT_FALSE(told_by_page(command)) << static_cast<int>(command);
    }
    EXPECT_TRUE(told_by_page(back));
    EXPECT_TRUE(told_by_page(forward));
}

TEST(BrowserKeys, ThePagesScriptNamesOnlyBackOrForward) {
    EXPECT_EQ(history_command("back"), BrowserCommand::back);
    EXPECT_EQ(history_command("forward"), BrowserCommand::forward);
    for (const char* word : {"", "Back", "reload", "print", "back ", "go"}) {
        EXPECT_EQ(history_command(word), std::nullopt) << word;
    }
}

TEST(BrowserKeys, ZoomStepsAsBrowsersHaveThem) {
    const double steps[] = {0.5, 0.67, 0.75, 0.8, 0.9, 1.0, 1.1, 1.25, 1.5, 1.75, 2.0, 2.5, 3.0};
    double level = 1.0;
    std::vector<double> up;
    for (int i = 0; i < 8; ++i) {
        level = zoom_step(level, 1);
        up.push_back(level);
    }
    EXPECT_EQ(up, (std::vector<double>{1.1, 1.25, 1.5, 1.75, 2.0, 2.5, 3.0, 3.0}));
    std::vector<double> down;
    for (int i = 0; i < 13; ++i) {
        level = zoom_step(level, -1);
        down.push_back(level);
    }
    EXPECT_EQ(down, (std::vector<double>{2.5, 2.0, 1.75, 1.5, 1.25, 1.1, 1.0, 0.9, 0.8, 0.75, 0.67,
                                         0.5, 0.5}));
    for (double step : steps) {
        // A level read back with a rounding error still counts as its step.
        EXPECT_GE(zoom_step(step + 0.0001, 1), step);
        EXPECT_LE(zoom_step(step - 0.0001, -1), step);
    }
    // Between steps, and outside them.
    EXPECT_EQ(zoom_step(1.05, 1), 1.1);
    EXPECT_EQ(zoom_step(1.05, -1), 1.0);
    EXPECT_EQ(zoom_step(0.3, 1), 0.5);
    EXPECT_EQ(zoom_step(4.0, -1), 3.0);
    EXPECT_EQ(zoom_step(0.3, -1), 0.5);
    EXPECT_EQ(zoom_step(4.0, 1), 3.0);
}

}  // namespace
}  // namespace orvanel::shell
