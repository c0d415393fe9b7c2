// When the window's engine or its site fails: how often the window tries the site again, when a
// crash of the engine is reloaded, and the local page shown instead. Decisions only, no GUI
// header.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "shell/window/window_texts.h"

namespace orvanel::shell {

// The waits between the window's own tries of a site that does not answer: 2 s, doubling, at
// most 60 s; a page of the site that loads starts them again from the first.
class RetryDelays {
  public:
    static constexpr std::chrono::milliseconds kFirst{2000};
    static constexpr std::chrono::milliseconds kLongest{60000};

    std::chrono::milliseconds next();
    void reset() { next_ = kFirst; }

  private:
    std::chrono::milliseconds next_ = kFirst;
};

// The window reloads the page by itself when its web process ends; when the process ends again
// within 30 s of that reload, it shows the page that stopped working instead of reloading in a
// loop.
class CrashReloads {
  public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::seconds kTooSoon{30};

    enum class Answer { reload, show_stopped };
    Answer on_end(Clock::time_point now);

  private:
    std::optional<Clock::time_point> reloaded_;
};

// What the local page in place of a failing one says.
enum class Trouble { stopped, unreachable };

// The local page for `trouble` from its template (local/recovery.html), in the language of
// `texts`: its message and button, the page's own address `address` (what its button loads
// again) and the engine's words `detail` go in as text.
std::string recovery_page(std::string_view page_template, const WindowTexts& texts, Trouble trouble,
                          std::string_view address, std::string_view detail);

}  // namespace orvanel::shell
