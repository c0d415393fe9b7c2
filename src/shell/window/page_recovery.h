// What the window does when its engine or its site fails. When the web process ends (a crash,
// the memory limit, a kill), the window reloads the page it showed, once, by itself; when the
// process ends again soon after, it shows a local page saying the page stopped working, with a
// button that loads it again. When a page of the site cannot be reached, it shows a local page
// saying so, with the engine's own words, and tries the site again by itself until it answers.
// Both local pages stand in for the failing address (the engine's alternate page), so they are
// no entry of their own in the history and a reload tries that address again.
#pragma once

#include <webkit2/webkit2.h>

#include <string>

#include "shell/window/recovery_rules.h"

namespace orvanel::shell {

class PageRecovery {
  public:
    // Watches the web process of `view` (borrowed; it outlives this object); the local pages
    // speak the language of `texts`.
    PageRecovery(WebKitWebView* view, const WindowTexts& texts);
    ~PageRecovery();
    PageRecovery(const PageRecovery&) = delete;
    PageRecovery& operator=(const PageRecovery&) = delete;

    // A top-level load of a page the window may show failed: true when it was for a reason of
    // the network and the local page now shows in its place; false leaves it to the engine (a
    // refusal of the rules, a cancelled load).
    bool take_failure(const std::string& url, const GError* error);

    // The main frame's load moved on. True at the commit of one of these local pages: the window
    // then counts it as a local page, which may call nothing.
    bool on_load_changed(WebKitLoadEvent event);

  private:
    static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason,
                                          gpointer self);
    static gboolean on_retry(gpointer self);

    void show(Trouble trouble, const std::string& address, const std::string& detail);
    void schedule_retry();
    void cancel_retry();

    WebKitWebView* view_;
    const WindowTexts& texts_;
    std::string template_;
    RetryDelays delays_;
    CrashReloads reloads_;
    bool showing_ = false;  // a local page of its own is on its way into the view
    guint retry_timer_ = 0;
};

}  // namespace orvanel::shell
