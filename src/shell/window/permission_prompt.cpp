#include "shell/window/permission_prompt.h"

#include <optional>

#include "base/url.h"
#include "shell/config/embedded.h"
#include "shell/window/frame_scripts.h"

namespace orvanel::shell {
namespace {

std::optional<PermissionKind> kind_of(WebKitPermissionRequest* request) {
    if (WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request)) {
        return PermissionKind::notifications;
    }
    if (WEBKIT_IS_GEOLOCATION_PERMISSION_REQUEST(request)) {
        return PermissionKind::geolocation;
    }
    if (WEBKIT_IS_CLIPBOARD_PERMISSION_REQUEST(request)) {
        return PermissionKind::clipboard_read;
    }
    if (!WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
        return std::nullopt;
    }
    auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
    if (webkit_user_media_permission_is_for_display_device(media)) {
        return PermissionKind::display_capture;
    }
    const bool camera = webkit_user_media_permission_is_for_video_device(media);
    const bool microphone = webkit_user_media_permission_is_for_audio_device(media);
    if (camera) {
        return microphone ? PermissionKind::camera_and_microphone : PermissionKind::camera;
    }
    return microphone ? std::optional(PermissionKind::microphone) : std::nullopt;
}

std::string origin_of(const std::string& url) {
    auto parsed = Url::parse(url);
    return parsed ? parsed->origin() : std::string();
}

WebKitPermissionState to_engine(PermissionState state) {
    switch (state) {
        case PermissionState::granted:
            return WEBKIT_PERMISSION_STATE_GRANTED;
        case PermissionState::prompt:
            return WEBKIT_PERMISSION_STATE_PROMPT;
        case PermissionState::denied:
            break;
    }
    return WEBKIT_PERMISSION_STATE_DENIED;
}

GtkWidget* button(std::string_view label) {
    return gtk_button_new_with_label(std::string(label).c_str());
}

}  // namespace

PermissionPrompt::PermissionPrompt(GtkOverlay* overlay, WebKitWebView* view,
                                   const std::string& page_url, const WindowTexts& texts,
                                   PermissionRules rules)
    : view_(view), page_url_(page_url), texts_(texts), rules_(std::move(rules)) {
    bar_ = GTK_INFO_BAR(gtk_info_bar_new());
    gtk_info_bar_set_message_type(bar_, GTK_MESSAGE_QUESTION);
    question_ = GTK_LABEL(gtk_label_new(nullptr));
    gtk_label_set_line_wrap(question_, TRUE);
    gtk_label_set_xalign(question_, 0);
    gtk_container_add(GTK_CONTAINER(gtk_info_bar_get_content_area(bar_)), GTK_WIDGET(question_));
    // A question that wants an answer: a screen reader reads it out when it shows, by the
    // question it asks (its name, set with each question).
    atk_object_set_role(gtk_widget_get_accessible(GTK_WIDGET(bar_)), ATK_ROLE_ALERT);
    gtk_info_bar_add_action_widget(bar_, button(texts_.allow), GTK_RESPONSE_ACCEPT);
    block_ = button(texts_.block);
    gtk_info_bar_add_action_widget(bar_, block_, GTK_RESPONSE_REJECT);
    // A close button of its own rather than the bar's, so a screen reader can name it.
    GtkWidget* close = gtk_button_new_from_icon_name("window-close-symbolic", GTK_ICON_SIZE_BUTTON);
    gtk_widget_set_tooltip_text(close, std::string(texts_.close).c_str());
    atk_object_set_name(gtk_widget_get_accessible(close), std::string(texts_.close).c_str());
    gtk_info_bar_add_action_widget(bar_, close, GTK_RESPONSE_CLOSE);
    g_signal_connect(bar_, "response", G_CALLBACK(on_response), this);

    revealer_ = GTK_REVEALER(gtk_revealer_new());
    gtk_widget_set_valign(GTK_WIDGET(revealer_), GTK_ALIGN_START);
    gtk_container_add(GTK_CONTAINER(revealer_), GTK_WIDGET(bar_));
    gtk_widget_show_all(GTK_WIDGET(revealer_));
    gtk_widget_set_no_show_all(GTK_WIDGET(revealer_), TRUE);
    gtk_widget_hide(GTK_WIDGET(revealer_));
    gtk_overlay_add_overlay(overlay, GTK_WIDGET(revealer_));

    g_signal_connect(view, "permission-request", G_CALLBACK(on_request), this);
    g_signal_connect(view, "query-permission-state", G_CALLBACK(on_query), this);
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), this);
    g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_process_ended), this);
    add_frame_script(webkit_web_view_get_user_content_manager(view), kEmbeddedUserActivationScript,
                     "userActivation", on_user_activation, this);
}

// The window's widgets may be gone by now; only the view outlives the prompt.
PermissionPrompt::~PermissionPrompt() {
    g_signal_handlers_disconnect_by_data(webkit_web_view_get_user_content_manager(view_), this);
    g_signal_handlers_disconnect_by_data(view_, this);
    for (Pending& pending : pending_) {
        webkit_permission_request_deny(pending.request.get());
    }
}

gboolean PermissionPrompt::on_request(WebKitWebView*, WebKitPermissionRequest* request,
                                      gpointer self) {
    auto* prompt = static_cast<PermissionPrompt*>(self);
    std::optional<PermissionKind> kind = kind_of(request);
    if (!kind) {
        return FALSE;  // the engine's own handling
    }
    // The engine does not say which frame asks for the clipboard; only a document the user just
    // acted in may read it, so after an act in a frame the request is that frame's.
    if (*kind == PermissionKind::clipboard_read && !prompt->acted_in_top_) {
        webkit_permission_request_deny(request);
        return TRUE;
    }
    std::string origin = origin_of(prompt->page_url_);
    switch (
        prompt->rules_.answer(*kind, prompt->page_url_, prompt->granted_before(*kind, origin))) {
        case PermissionAnswer::grant:
            webkit_permission_request_allow(request);
            break;
        case PermissionAnswer::refuse:
            webkit_permission_request_deny(request);
            break;
        case PermissionAnswer::ask:
            prompt->ask({retain(request), *kind, std::move(origin)});
            break;
    }
    return TRUE;
}

gboolean PermissionPrompt::on_query(WebKitWebView*, WebKitPermissionStateQuery* query,
                                    gpointer self) {
    auto* prompt = static_cast<PermissionPrompt*>(self);
    std::optional<PermissionKind> kind =
        queried_permission(webkit_permission_state_query_get_name(query));
    if (!kind) {
        return FALSE;
    }
    GCharPtr asker(
        webkit_security_origin_to_string(webkit_permission_state_query_get_security_origin(query)));
    const std::string asking_origin = asker ? asker.get() : "";
    const bool granted_before = *kind == PermissionKind::notifications &&
                                prompt->notifications_granted_.contains(asking_origin);
    webkit_permission_state_query_finish(
        query,
        to_engine(prompt->rules_.state(*kind, prompt->page_url_, asking_origin, granted_before)));
    return TRUE;
}

// A prompt belongs to the page that asked: a new page in the window blocks what is still open.
void PermissionPrompt::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
    if (event == WEBKIT_LOAD_COMMITTED) {
        static_cast<PermissionPrompt*>(self)->block_all();
    }
}

void PermissionPrompt::on_process_ended(WebKitWebView*, WebKitWebProcessTerminationReason,
                                        gpointer self) {
    auto* prompt = static_cast<PermissionPrompt*>(self);
    prompt->notifications_granted_.clear();
    prompt->block_all();
}

// Only the window's own script posts here, a boolean and nothing else.
void PermissionPrompt::on_user_activation(WebKitUserContentManager*, WebKitJavascriptResult* in_top,
                                          gpointer self) {
    JSCValue* value = webkit_javascript_result_get_js_value(in_top);
    static_cast<PermissionPrompt*>(self)->acted_in_top_ =
        jsc_value_is_boolean(value) && jsc_value_to_boolean(value);
}

void PermissionPrompt::on_response(GtkInfoBar*, gint response, gpointer self) {
    static_cast<PermissionPrompt*>(self)->answer_first(response == GTK_RESPONSE_ACCEPT);
}

// The engine holds a notification grant for the origin until its page process ends, and asks
// again on every requestPermission(); the other kinds it answers by itself for the document.
bool PermissionPrompt::granted_before(PermissionKind kind, const std::string& origin) const {
    return kind == PermissionKind::notifications && notifications_granted_.contains(origin);
}

void PermissionPrompt::ask(Pending pending) {
    pending_.push_back(std::move(pending));
    if (pending_.size() == 1) {
        show_first();
    }
}

void PermissionPrompt::show_first() {
    if (pending_.empty()) {
        const bool had_focus = holds_focus();
        gtk_revealer_set_reveal_child(revealer_, FALSE);
        gtk_widget_hide(GTK_WIDGET(revealer_));
        if (had_focus) {
            gtk_widget_grab_focus(GTK_WIDGET(view_));  // back to the page
        }
        return;
    }
    const Pending& first = pending_.front();
    std::string question =
        permission_question(texts_, first.kind, asking_origin_text(first.origin));
    gtk_label_set_text(question_, question.c_str());
    atk_object_set_name(gtk_widget_get_accessible(GTK_WIDGET(bar_)), question.c_str());
    gtk_widget_show(GTK_WIDGET(revealer_));
    gtk_revealer_set_reveal_child(revealer_, TRUE);
    // The keyboard's focus comes to the bar, so that the question is heard and answered from
    // the keys; on Block, so that a key the user meant for the page grants nothing.
    gtk_widget_grab_focus(block_);
}

bool PermissionPrompt::holds_focus() const {
    GtkWidget* window = gtk_widget_get_toplevel(GTK_WIDGET(bar_));
    GtkWidget* focus = GTK_IS_WINDOW(window) ? gtk_window_get_focus(GTK_WINDOW(window)) : nullptr;
    return focus && (focus == GTK_WIDGET(bar_) || gtk_widget_is_ancestor(focus, GTK_WIDGET(bar_)));
}

void PermissionPrompt::answer_first(bool allow) {
    if (pending_.empty()) {
        return;
    }
    Pending first = std::move(pending_.front());
    pending_.pop_front();
    if (allow) {
        if (first.kind == PermissionKind::notifications) {
            notifications_granted_.insert(first.origin);
        }
        webkit_permission_request_allow(first.request.get());
    } else {
        webkit_permission_request_deny(first.request.get());
    }
    show_first();
}

void PermissionPrompt::block_all() {
    std::deque<Pending> open = std::move(pending_);
    pending_.clear();
    for (Pending& pending : open) {
        webkit_permission_request_deny(pending.request.get());
    }
    show_first();
}

}  // namespace orvanel::shell
