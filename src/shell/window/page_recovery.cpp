#include "shell/window/page_recovery.h"

#include <utility>

#include "shell/config/embedded.h"
#include "shell/config/local_address.h"
#include "shell/main_thread.h"

namespace orvanel::shell {
namespace {

// The reasons a site's page does not arrive: no connection, no name, no answer. A refusal of the
// navigation rule (a policy error) and a load cancelled by another are no failure of the site.
bool is_network_failure(const GError* error) {
    if (error->domain == WEBKIT_NETWORK_ERROR) {
        return error->code != WEBKIT_NETWORK_ERROR_CANCELLED;
    }
    return error->domain == G_IO_ERROR || error->domain == G_RESOLVER_ERROR ||
           error->domain == G_TLS_ERROR;
}

bool is_web_address(const std::string& url) {
    return g_str_has_prefix(url.c_str(), "http:") || g_str_has_prefix(url.c_str(), "https:");
}

}  // namespace

PageRecovery::PageRecovery(WebKitWebView* view, const WindowTexts& texts)
    : view_(view),
      texts_(texts),
      template_(embedded_text(std::string(kEmbeddedLocalPages) + "/recovery.html").value_or("")) {
    g_signal_connect(view_, "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);
}

PageRecovery::~PageRecovery() {
    assert_main_thread();
    cancel_retry();
    g_signal_handlers_disconnect_by_data(view_, this);
}

bool PageRecovery::take_failure(const std::string& url, const GError* error) {
    if (!is_web_address(url) || !is_network_failure(error)) {
        return false;
    }
    show(Trouble::unreachable, url, error->message ? error->message : "");
    schedule_retry();
    return true;
}

bool PageRecovery::on_load_changed(WebKitLoadEvent event) {
    if (event == WEBKIT_LOAD_STARTED && !showing_) {
        // A try is under way (the page's button, the "online" event or the timer).
        cancel_retry();
    }
    if (event != WEBKIT_LOAD_COMMITTED) {
        return false;
    }
    if (std::exchange(showing_, false)) {
        return true;
    }
    // A page of its own arrived: the next failure starts the tries afresh.
    delays_.reset();
    return false;
}

// Whatever the reason: a crash, the memory limit, or an end by the API.
void PageRecovery::on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason,
                                             gpointer self) {
    auto* recovery = static_cast<PageRecovery*>(self);
    recovery->cancel_retry();
    const char* uri = webkit_web_view_get_uri(view);
    const std::string address = uri ? uri : local_page_url("/index.html");
    if (recovery->reloads_.on_end(CrashReloads::Clock::now()) == CrashReloads::Answer::reload) {
        webkit_web_view_reload(view);
    } else {
        recovery->show(Trouble::stopped, address, "");
    }
}

gboolean PageRecovery::on_retry(gpointer self) {
    auto* recovery = static_cast<PageRecovery*>(self);
    recovery->retry_timer_ = 0;
    webkit_web_view_reload(recovery->view_);
    return G_SOURCE_REMOVE;
}

void PageRecovery::show(Trouble trouble, const std::string& address, const std::string& detail) {
    showing_ = true;
    const std::string page = recovery_page(template_, texts_, trouble, address, detail);
    webkit_web_view_load_alternate_html(view_, page.c_str(), address.c_str(),
                                        local_page_url("/recovery.html").c_str());
}

void PageRecovery::schedule_retry() {
    cancel_retry();
    const auto wait = delays_.next();
    retry_timer_ = g_timeout_add(static_cast<guint>(wait.count()), on_retry, this);
}

void PageRecovery::cancel_retry() {
    if (retry_timer_ != 0) {
        g_source_remove(retry_timer_);
        retry_timer_ = 0;
    }
}

}  // namespace orvanel::shell
