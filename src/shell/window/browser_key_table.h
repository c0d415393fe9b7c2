// The browser keys the window offers, as the engine on Windows has them, and the zoom steps of
// browsers; decisions only, no GUI header. The window acts only after the page saw the key and
// left it alone.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace orvanel::shell {

enum class BrowserCommand {
    reload,
    reload_bypassing_cache,
    zoom_in,
    zoom_out,
    zoom_reset,
    find,
    print,
    back,
    forward,
};

// A key as the desktop reports it: its X keysym (GDK's key values are the same numbers) and the
// modifiers held with it.
struct KeyPress {
    std::uint32_t keysym = 0;
    bool control = false;
    bool shift = false;
    bool alt = false;
};

// F5 and Ctrl+R reload; Shift+F5, Ctrl+F5 and Ctrl+Shift+R reload without the cache; Ctrl with
// plus, "=" or the keypad's plus zooms in, with minus out, with 0 back to 100 %; Ctrl+F finds,
// Ctrl+P prints; Alt+Left and Alt+Right go back and forward. Any other key, or other modifiers
// with these, is none of the window's.
std::optional<BrowserCommand> browser_command(const KeyPress& key);

// Whether the page tells the window of the key's command while the page has the keyboard: the
// engine's own default for an arrow key scrolls the page, so Alt+Left and Alt+Right never come
// back to the window unhandled, and a script of the window's own in the page says when the page
// left them (history_keys.js). The window runs them itself only when a widget of its own has the
// keyboard.
bool told_by_page(BrowserCommand command);

// The command that script names ("back" or "forward"); none for any other word.
std::optional<BrowserCommand> history_command(std::string_view word);

// The zoom level one browser step above (`direction` > 0) or below `level`, from 50 % to 300 %:
// 50, 67, 75, 80, 90, 100, 110, 125, 150, 175, 200, 250, 300. A level between steps moves to
// the next step in that direction; the ends stay where they are.
double zoom_step(double level, int direction);

}  // namespace orvanel::shell
