#include "shell/window/ipc_channel.h"

#include <atomic>
#include <cmath>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "shell/ipc/body_pipe.h"
#include "shell/ipc/request.h"
#include "shell/ipc/router.h"
#include "shell/main_thread.h"
#include "shell/owners.h"
#include "shell/window/app.h"
#include "shell/window/main_window.h"

namespace orvanel::shell {
namespace {

using ReplyPtr = GlibOwner<WebKitScriptMessageReply, webkit_script_message_reply_unref>;

// The state of one web view's channel: the file contents on their way, by the document that
// sends them and its number for the call.
struct Channel {
    App* app;
    WebKitWebView* view;
    std::map<std::string, std::shared_ptr<BodyPipe>> bodies;
};

std::string string_property(JSCValue* message, const char* name) {
    auto value = adopt(jsc_value_object_get_property(message, name));
    if (!value || !jsc_value_is_string(value.get())) {
        return {};
    }
    GCharPtr text(jsc_value_to_string(value.get()));
    return text ? text.get() : "";
}

// A whole number from 0 up, or -1.
double count_property(JSCValue* message, const char* name) {
    auto value = adopt(jsc_value_object_get_property(message, name));
    if (!value || !jsc_value_is_number(value.get())) {
        return -1;
    }
    double number = jsc_value_to_double(value.get());
    return number >= 0 && number <= 9007199254740991.0 && std::floor(number) == number ? number
                                                                                       : -1;
}

// What the bridge gets back: {status, type, body}, the body as text, or Base64 for bytes.
void deliver(WebKitScriptMessageReply* reply, JSCContext* context, const IpcReply& answer) {
    auto value = adopt(jsc_value_new_object(context, nullptr, nullptr));
    auto status = adopt(jsc_value_new_number(context, answer.status));
    auto type = adopt(jsc_value_new_string(context, answer.content_type.c_str()));
    GObjectPtr<JSCValue> body;
    if (answer.content_type.starts_with("application/octet-stream")) {
        GCharPtr encoded(g_base64_encode(reinterpret_cast<const guchar*>(answer.body.data()),
                                         answer.body.size()));
        body = adopt(jsc_value_new_string(context, encoded.get()));
    } else {
        GBytesPtr bytes(g_bytes_new(answer.body.data(), answer.body.size()));
        body = adopt(jsc_value_new_string_from_bytes(context, bytes.get()));
    }
    jsc_value_object_set_property(value.get(), "status", status.get());
    jsc_value_object_set_property(value.get(), "type", type.get());
    jsc_value_object_set_property(value.get(), "body", body.get());
    webkit_script_message_reply_return_value(reply, value.get());
}

// A call waiting for its answer, answered exactly once, on the main thread: a command that
// drops its respond function without calling it still answers.
class PendingReply {
  public:
    PendingReply(WebKitScriptMessageReply* reply, JSCContext* context,
                 std::function<void()> on_answer)
        : reply_(webkit_script_message_reply_ref(reply)),
          context_(retain(context)),
          on_answer_(std::move(on_answer)) {}
    ~PendingReply() { answer(IpcReply::failed("the command gave no answer")); }
    PendingReply(const PendingReply&) = delete;
    PendingReply& operator=(const PendingReply&) = delete;

    void answer(IpcReply reply) {
        if (answered_.exchange(true)) {
            return;
        }
        auto delivery = std::make_shared<Delivery>(Delivery{
            std::move(reply_), std::move(context_), std::move(on_answer_), std::move(reply)});
        post_to_main([delivery] {
            if (delivery->on_answer) {
                delivery->on_answer();
            }
            deliver(delivery->reply.get(), delivery->context.get(), delivery->answer);
        });
    }

  private:
    struct Delivery {
        ReplyPtr reply;
        GObjectPtr<JSCContext> context;
        std::function<void()> on_answer;
        IpcReply answer;
    };

    ReplyPtr reply_;
    GObjectPtr<JSCContext> context_;
    std::function<void()> on_answer_;
    std::atomic<bool> answered_{false};
};

// Hands a call to the router, on the main thread: what the engine tells of it (the document's
// origin, the window it came from), and its file contents, fetched piece by piece only when the
// router asks for them.
void route_call(Channel& channel, JSCValue* message, const std::string& document,
                WebKitScriptMessageReply* reply) {
    App& app = *channel.app;
    const std::string number =
        document + ":" + std::to_string(static_cast<long long>(count_property(message, "call")));
    auto pending =
        std::make_shared<PendingReply>(reply, jsc_value_get_context(message), [&channel, number] {
            if (auto found = channel.bodies.find(number); found != channel.bodies.end()) {
                found->second->close();
                channel.bodies.erase(found);
            }
        });
    IpcRespond respond = [pending](IpcReply answer) { pending->answer(std::move(answer)); };

    MainWindow* window = app.window();
    if (window != nullptr && window->web_view() != channel.view) {
        window = nullptr;
    }
    const std::string page = window ? window->committed_url() : "";
    const std::string command = string_property(message, "command");
    const std::string origin = string_property(message, "origin");
    const std::string args = string_property(message, "args");
    std::optional<CallingWindow> calling;
    if (window) {
        calling.emplace(CallingWindow{window->label(), page, window->job_events()});
    }
    const IncomingCall incoming{
        .origin = origin,
        .window = calling ? &*calling : nullptr,
        .command = command,
        .args = args,
        .open_body =
            [&channel, message, number] {
                const double size = count_property(message, "size");
                auto pipe = BodyPipe::create(size < 0 ? 0 : static_cast<std::size_t>(size));
                channel.bodies[number] = pipe;
                return pipe->reader();
            },
    };
    app.router().admit(incoming, respond);
}

// The next piece of a call's file contents (the first message carries none); answered true when
// the command wants more, false when the call needs no more.
void receive_piece(Channel& channel, JSCValue* message, const std::string& document,
                   WebKitScriptMessageReply* reply) {
    struct Kept {
        ReplyPtr reply;
        GObjectPtr<JSCContext> context;
    };
    auto kept = std::make_shared<Kept>(Kept{ReplyPtr(webkit_script_message_reply_ref(reply)),
                                            retain(jsc_value_get_context(message))});
    BodyPipe::Answer answer = [kept](bool more) {
        auto value = adopt(jsc_value_new_boolean(kept->context.get(), more));
        webkit_script_message_reply_return_value(kept->reply.get(), value.get());
    };
    auto found = channel.bodies.find(
        document + ":" + std::to_string(static_cast<long long>(count_property(message, "body"))));
    if (found == channel.bodies.end()) {
        answer(false);
        return;
    }
    gsize size = 0;
    std::string encoded = string_property(message, "piece");
    GlibOwner<guchar, g_free> decoded(g_base64_decode(encoded.c_str(), &size));
    found->second->arrive(std::string(reinterpret_cast<const char*>(decoded.get()), size),
                          std::move(answer));
}

gboolean on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                    gpointer data) {
    auto* channel = static_cast<Channel*>(data);
    if (!jsc_value_is_object(message)) {
        return FALSE;
    }
    const std::string document = string_property(message, "document");
    try {
        if (jsc_value_object_has_property(message, "body")) {
            receive_piece(*channel, message, document, reply);
        } else {
            route_call(*channel, message, document, reply);
        }
    } catch (const std::exception& error) {
        GObjectPtr<JSCContext> context = retain(jsc_value_get_context(message));
        deliver(reply, context.get(),
                IpcReply::failed(std::string("the call failed: ") + error.what()));
    }
    return TRUE;
}

// A new document: the file contents the old one was sending are no longer wanted.
void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    if (event != WEBKIT_LOAD_COMMITTED) {
        return;
    }
    auto* channel = static_cast<Channel*>(data);
    for (auto& [number, pipe] : std::exchange(channel->bodies, {})) {
        pipe->close();
    }
}

}  // namespace

void connect_ipc_channel(WebKitUserContentManager* manager, WebKitWebView* view, App& app) {
    auto* channel = new Channel{&app, view, {}};
    std::string signal = std::string("script-message-with-reply-received::") + kIpcHandler;
    g_signal_connect_data(
        manager, signal.c_str(), G_CALLBACK(on_message), channel,
        [](gpointer data, GClosure*) { delete static_cast<Channel*>(data); }, GConnectFlags(0));
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), channel);
    webkit_user_content_manager_register_script_message_handler_with_reply(manager, kIpcHandler,
                                                                           kIpcWorld);
}

}  // namespace orvanel::shell
