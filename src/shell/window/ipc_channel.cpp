#include "shell/window/ipc_channel.h"

#include <atomic>
#include <cmath>
#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "shell/ipc/answer_pieces.h"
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

// The state of one web view's channel: the file contents on their way, and the large answers
// the bridge takes in pieces, by the document of the call and its number for it.
struct Channel {
    App* app;
    WebKitWebView* view;
    std::map<std::string, std::shared_ptr<BodyPipe>> bodies;
    std::map<std::string, AnswerPieces> answers;
    std::uint64_t documents = 0;  // documents committed so far
    guint sweep = 0;              // the timer that drops forsaken answers, while there are any

    ~Channel() {
        if (sweep != 0) {
            g_source_remove(sweep);
        }
    }
};

// A property that is missing or of another type gives the empty string, so callers cannot tell it
// from one sent empty.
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
    // 3 gives 3, while 2.5, -4 and NaN give -1. The upper bound also keeps the callers' casts to
    // long long in range.
    return number >= 0 && number <= 9007199254740991.0 && std::floor(number) == number ? number
                                                                                       : -1;
}

// What the bridge gets back: {status, type, body}, the body as text, or Base64 for bytes; for a
// body set aside to be taken in pieces, an empty one and its `size`. The answer's own bytes go
// as soon as the script's copy is made.
void deliver(WebKitScriptMessageReply* reply, JSCContext* context, IpcReply answer,
             std::size_t set_aside = 0) {
    auto value = adopt(jsc_value_new_object(context, nullptr, nullptr));
    if (set_aside > 0) {
        auto size = adopt(jsc_value_new_number(context, static_cast<double>(set_aside)));
        jsc_value_object_set_property(value.get(), "size", size.get());
    }
    auto status = adopt(jsc_value_new_number(context, answer.status));
    auto type = adopt(jsc_value_new_string(context, answer.content_type.c_str()));
    GObjectPtr<JSCValue> body;
    if (answer.content_type.starts_with("application/octet-stream")) {
        GCharPtr encoded(g_base64_encode(reinterpret_cast<const guchar*>(answer.body.data()),
                                         answer.body.size()));
        std::string().swap(answer.body);
        body = adopt(jsc_value_new_string(context, encoded.get()));
    } else {
        auto* owned = new std::string(std::move(answer.body));
        GBytesPtr bytes(g_bytes_new_with_free_func(
            owned->data(), owned->size(),
            [](gpointer text) { delete static_cast<std::string*>(text); }, owned));
        body = adopt(jsc_value_new_string_from_bytes(context, bytes.get()));
    }
    jsc_value_object_set_property(value.get(), "status", status.get());
    jsc_value_object_set_property(value.get(), "type", type.get());
    jsc_value_object_set_property(value.get(), "body", body.get());
    webkit_script_message_reply_return_value(reply, value.get());
}

// A call waiting for its answer, answered exactly once, on the main thread: a command that
// drops its respond function without calling it still answers. `on_answer` runs just before,
// on the main thread, and gives the size of the body it set aside (0 when it set none).
class PendingReply {
  public:
    using OnAnswer = std::function<std::size_t(IpcReply& answer)>;

    PendingReply(WebKitScriptMessageReply* reply, JSCContext* context, OnAnswer on_answer)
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
            const std::size_t set_aside =
                delivery->on_answer ? delivery->on_answer(delivery->answer) : 0;
            deliver(delivery->reply.get(), delivery->context.get(), std::move(delivery->answer),
                    set_aside);
        });
    }

  private:
    struct Delivery {
        ReplyPtr reply;
        GObjectPtr<JSCContext> context;
        OnAnswer on_answer;
        IpcReply answer;
    };

    ReplyPtr reply_;
    GObjectPtr<JSCContext> context_;
    OnAnswer on_answer_;
    std::atomic<bool> answered_{false};
};

// A large answer's body waits in the channel until the bridge has taken all its pieces; one
// for a document that is gone (`shown` is the count of documents when the call came) is dropped,
// as nobody would take it.
std::size_t set_aside(Channel& channel, std::uint64_t shown, const std::string& number,
                      IpcReply& answer) {
    if (!AnswerPieces::wanted(answer)) {
        return 0;
    }
    if (channel.documents != shown) {
        AnswerPieces dropped(answer);
        return 0;
    }
    // A page that stops asking (its document went while a call was on its way) must not hold
    // the memory of the window's reads for good.
    if (channel.sweep == 0) {
        channel.sweep = g_timeout_add_seconds(
            10,
            [](gpointer data) -> gboolean {
                auto* channel = static_cast<Channel*>(data);
                std::erase_if(channel->answers, [](const auto& entry) {
                    return entry.second.forsaken(BodyPipe::kPatience);
                });
                if (!channel->answers.empty()) {
                    return G_SOURCE_CONTINUE;
                }
                channel->sweep = 0;
                return G_SOURCE_REMOVE;
            },
            &channel);
    }
    return channel.answers.insert_or_assign(number, AnswerPieces(answer)).first->second.size();
}

// The next piece of a large answer's body, in Base64; null when there is none (the document
// that made the call is gone). The body goes with its last piece.
void send_answer_piece(Channel& channel, JSCValue* message, const std::string& document,
                       WebKitScriptMessageReply* reply) {
    JSCContext* context = jsc_value_get_context(message);
    auto found = channel.answers.find(
        document + ":" + std::to_string(static_cast<long long>(count_property(message, "answer"))));
    if (found == channel.answers.end()) {
        auto none = adopt(jsc_value_new_null(context));
        webkit_script_message_reply_return_value(reply, none.get());
        return;
    }
    const std::string_view piece = found->second.next();
    GCharPtr encoded(g_base64_encode(reinterpret_cast<const guchar*>(piece.data()), piece.size()));
    auto value = adopt(jsc_value_new_string(context, encoded.get()));
    if (found->second.done()) {
        channel.answers.erase(found);
    }
    webkit_script_message_reply_return_value(reply, value.get());
}

// Hands a call to the router, on the main thread: what the engine tells of it (the document's
// origin, the window it came from), and its file contents, fetched piece by piece only when the
// router asks for them.
void route_call(Channel& channel, JSCValue* message, const std::string& document,
                WebKitScriptMessageReply* reply) {
    App& app = *channel.app;
    const std::string number =
        document + ":" + std::to_string(static_cast<long long>(count_property(message, "call")));
    auto pending = std::make_shared<PendingReply>(
        reply, jsc_value_get_context(message),
        [&channel, number, shown = channel.documents](IpcReply& answer) {
            if (auto found = channel.bodies.find(number); found != channel.bodies.end()) {
                found->second->close();
                channel.bodies.erase(found);
            }
            return set_aside(channel, shown, number, answer);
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
    // Decoded where the script's text was copied to, so a piece costs one copy besides the
    // script's own string and the bytes kept for the command.
    auto value = adopt(jsc_value_object_get_property(message, "piece"));
    GCharPtr encoded(value && jsc_value_is_string(value.get()) ? jsc_value_to_string(value.get())
                                                               : nullptr);
    gsize size = 0;
    const guchar* decoded = encoded ? g_base64_decode_inplace(encoded.get(), &size) : nullptr;
    std::string piece = decoded ? std::string(reinterpret_cast<const char*>(decoded), size) : "";
    encoded.reset();
    found->second->arrive(std::move(piece), std::move(answer));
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
        } else if (jsc_value_object_has_property(message, "answer")) {
            send_answer_piece(*channel, message, document, reply);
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

// A new document: the file contents the old one was sending, and the answers it was taking, are
// no longer wanted.
void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    if (event != WEBKIT_LOAD_COMMITTED) {
        return;
    }
    auto* channel = static_cast<Channel*>(data);
    for (auto& [number, pipe] : std::exchange(channel->bodies, {})) {
        pipe->close();
    }
    channel->answers.clear();
    ++channel->documents;
}

}  // namespace

void connect_ipc_channel(WebKitUserContentManager* manager, WebKitWebView* view, App& app) {
    auto* channel = new Channel{&app, view, {}, {}, 0, 0};
    std::string signal = std::string("script-message-with-reply-received::") + kIpcHandler;
    g_signal_connect_data(
        manager, signal.c_str(), G_CALLBACK(on_message), channel,
        [](gpointer data, GClosure*) { delete static_cast<Channel*>(data); }, GConnectFlags(0));
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), channel);
    webkit_user_content_manager_register_script_message_handler_with_reply(manager, kIpcHandler,
                                                                           kIpcWorld);
}

}  // namespace orvanel::shell
