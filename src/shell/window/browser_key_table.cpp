/*
 * Turns key presses, words from the page's script and zoom levels into decisions, using only
 * constants and the arguments, so the functions keep no state and can be called in any order. A
 * key press first has its letter case folded, then goes to the branch for Alt, Control or neither;
 * an empty result means the key is left alone.
 */
#include "shell/window/browser_key_table.h"

#include <array>
#include <ranges>

namespace orvanel::shell {
namespace {

// X keysyms (X11/keysymdef.h); the letters' capitals come with Shift.
constexpr std::uint32_t kF5 = 0xffc2;
constexpr std::uint32_t kLeft = 0xff51;
constexpr std::uint32_t kRight = 0xff53;
constexpr std::uint32_t kKeypadAdd = 0xffab;
constexpr std::uint32_t kKeypadSubtract = 0xffad;
constexpr std::uint32_t kKeypad0 = 0xffb0;
constexpr std::uint32_t kPlus = '+';
constexpr std::uint32_t kEqual = '=';
constexpr std::uint32_t kMinus = '-';
constexpr std::uint32_t kZero = '0';

// Must stay in ascending order: zoom_step takes the first match from either end and uses the outer
// entries as its limits.
constexpr std::array<double, 13> kZoomSteps = {0.5,  0.67, 0.75, 0.8, 0.9, 1.0, 1.1,
                                               1.25, 1.5,  1.75, 2.0, 2.5, 3.0};
// Levels closer than this to a step count as that step (a level read back from the engine).
constexpr double kSameLevel = 0.001;

// Shift or Caps Lock delivers 'R' (82), which becomes 82 - 65 + 97 = 114, 'r', so the key cases
// need only small letters.
std::uint32_t lower_letter(std::uint32_t keysym) {
    return keysym >= 'A' && keysym <= 'Z' ? keysym - 'A' + 'a' : keysym;
}

std::optional<BrowserCommand> with_control(std::uint32_t keysym, bool shift) {
    switch (keysym) {
        // Plus is a shifted key on many layouts, so Shift does not change it.
        case kPlus:
        case kEqual:
        case kKeypadAdd:
            return BrowserCommand::zoom_in;
        case kMinus:
        case kKeypadSubtract:
            return BrowserCommand::zoom_out;
        case kF5:
            return BrowserCommand::reload_bypassing_cache;
        case 'r':
            return shift ? BrowserCommand::reload_bypassing_cache : BrowserCommand::reload;
        default:
            break;
    }
    // The keys above accept Shift; those below do not, so Ctrl+Shift+F gives no command.
    if (shift) {
        return std::nullopt;
    }
    switch (keysym) {
        case kZero:
        case kKeypad0:
            return BrowserCommand::zoom_reset;
        case 'f':
            return BrowserCommand::find;
        case 'p':
            return BrowserCommand::print;
        default:
            return std::nullopt;
    }
}

}  // namespace

std::optional<BrowserCommand> browser_command(const KeyPress& key) {
    const std::uint32_t keysym = lower_letter(key.keysym);
    // Tested before Control, so Ctrl+Alt+R ends here with no command instead of reloading.
    if (key.alt) {
        if (key.control || key.shift) {
            return std::nullopt;
        }
        if (keysym == kLeft) {
            return BrowserCommand::back;
        }
        if (keysym == kRight) {
            return BrowserCommand::forward;
        }
        return std::nullopt;
    }
    if (key.control) {
        return with_control(keysym, key.shift);
    }
    if (keysym == kF5) {
        return key.shift ? BrowserCommand::reload_bypassing_cache : BrowserCommand::reload;
    }
    return std::nullopt;
}

bool told_by_page(BrowserCommand command) {
    return command == BrowserCommand::back || command == BrowserCommand::forward;
}

std::optional<BrowserCommand> history_command(std::string_view word) {
    if (word == "back") {
        return BrowserCommand::back;
    }
    if (word == "forward") {
        return BrowserCommand::forward;
    }
    return std::nullopt;
}

// A level read back as 1.0999 steps up to 1.25, because 1.1 is not above 1.1009; without the
// tolerance it would stick at 1.1. A direction of 0 counts as down.
double zoom_step(double level, int direction) {
    if (direction > 0) {
        for (double step : kZoomSteps) {
            if (step > level + kSameLevel) {
                return step;
            }
        }
        return kZoomSteps.back();
    }
    for (double step : std::ranges::reverse_view(kZoomSteps)) {
        if (step < level - kSameLevel) {
            return step;
        }
    }
    return kZoomSteps.front();
}

}  // namespace orvanel::shell
