#include "shell/ipc/transport.h"

#include <atomic>
#include <exception>
#include <memory>
#include <string>

#include "atelier/job_pool.h"
#include "shell/ipc/caller.h"
#include "shell/ipc/permission_check.h"
#include "shell/ipc/request.h"
#include "shell/main_thread.h"
#include "shell/owners.h"
#include "shell/window/app.h"
#include "shell/window/main_window.h"

namespace orvanel::shell {
namespace {

GBytesPtr bytes_taking(std::string text) {
    auto* owned = new std::string(std::move(text));
    return GBytesPtr(g_bytes_new_with_free_func(
        owned->data(), owned->size(), [](gpointer data) { delete static_cast<std::string*>(data); },
        owned));
}

// Finishes the request with the reply; on the main thread.
void deliver(WebKitURISchemeRequest* request, const std::string& allowed_origin, IpcReply reply) {
    GBytesPtr body = bytes_taking(std::move(reply.body));
    auto stream = adopt(g_memory_input_stream_new_from_bytes(body.get()));
    auto response = adopt(webkit_uri_scheme_response_new(
        stream.get(), static_cast<gint64>(g_bytes_get_size(body.get()))));
    webkit_uri_scheme_response_set_status(response.get(), reply.status, nullptr);
    webkit_uri_scheme_response_set_content_type(response.get(), reply.content_type.c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    // Without it the page could not read the reply; a refusal is readable too, so the page
    // learns why. Nothing else of the program answers to this origin.
    if (!allowed_origin.empty()) {
        soup_message_headers_append(headers, "Access-Control-Allow-Origin", allowed_origin.c_str());
    }
    soup_message_headers_append(headers, "Content-Type", reply.content_type.c_str());
    soup_message_headers_append(headers, "Cache-Control", "no-store");
    webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes ownership
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

// A request waiting for its reply. Answered exactly once: a command that drops its respond
// function without calling it still finishes the request. The reply is finished on the main
// thread, which also releases the request there.
class PendingReply {
  public:
    PendingReply(WebKitURISchemeRequest* request, std::string origin)
        : request_(retain(request)), origin_(std::move(origin)) {}
    ~PendingReply() { answer(IpcReply::failed("the command gave no answer")); }
    PendingReply(const PendingReply&) = delete;
    PendingReply& operator=(const PendingReply&) = delete;

    void answer(IpcReply reply) {
        if (answered_.exchange(true)) {
            return;
        }
        auto delivery = std::make_shared<Delivery>(
            Delivery{std::move(request_), std::move(origin_), std::move(reply)});
        post_to_main([delivery] {
            deliver(delivery->request.get(), delivery->allowed_origin, std::move(delivery->reply));
            delivery->request.reset();
        });
    }

  private:
    // What travels to the main thread.
    struct Delivery {
        GObjectPtr<WebKitURISchemeRequest> request;
        std::string allowed_origin;
        IpcReply reply;
    };

    GObjectPtr<WebKitURISchemeRequest> request_;
    std::string origin_;
    std::atomic<bool> answered_{false};
};

void run_call(App& app, const std::string& command, std::string_view query, std::string body,
              IpcRespond respond) {
    const IpcCommand* known = app.ipc_command(command);
    if (!known) {
        respond(IpcReply::failed("unknown command \"" + command + "\""));
        return;
    }
    auto call = read_call(command, known->carries_bytes, query, std::move(body));
    if (!call) {
        respond(IpcReply::failed(call.error()));
        return;
    }
    known->run(app, std::move(*call), std::move(respond));
}

// The rest of a request, once its body is read.
struct Checked {
    App* app;
    std::string command;
    std::string query;
    IpcRespond respond;
    std::string body;  // what was read so far
};

void run_checked(std::unique_ptr<Checked> checked) {
    try {
        run_call(*checked->app, checked->command, checked->query, std::move(checked->body),
                 checked->respond);
    } catch (const std::exception& error) {
        checked->respond(IpcReply::failed(std::string("the command failed: ") + error.what()));
    }
}

void refuse_unread(Checked& checked, const GErrorPtr& error) {
    checked.respond(IpcReply::failed(std::string("the call could not be read: ") + error->message));
}

void rest_of_body_read(GObject* sink_object, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Checked> checked(static_cast<Checked*>(data));
    auto sink = adopt(G_MEMORY_OUTPUT_STREAM(sink_object));  // the reference splice_async kept
    GErrorPtr error;
    g_output_stream_splice_finish(G_OUTPUT_STREAM(sink.get()), result, out(error));
    if (error) {
        refuse_unread(*checked, error);
        return;
    }
    auto* rest = static_cast<const char*>(g_memory_output_stream_get_data(sink.get()));
    checked->body.append(rest ? rest : "", g_memory_output_stream_get_data_size(sink.get()));
    run_checked(std::move(checked));
}

// A call's body is mostly a few bytes of JSON, read at once; only what lies beyond the first
// 64 KiB (a large file's contents) is read without blocking the main thread.
void read_body_then_run(WebKitURISchemeRequest* request, std::unique_ptr<Checked> checked) {
    constexpr std::size_t kReadAtOnce = 64 * 1024;
    auto body = adopt(webkit_uri_scheme_request_get_http_body(request));
    while (body && checked->body.size() < kReadAtOnce) {
        char buffer[16 * 1024];
        GErrorPtr error;
        gssize got = g_input_stream_read(body.get(), buffer, sizeof buffer, nullptr, out(error));
        if (got < 0) {
            refuse_unread(*checked, error);
            return;
        }
        if (got == 0) {
            body.reset();
            break;
        }
        checked->body.append(buffer, static_cast<std::size_t>(got));
    }
    if (!body) {
        run_checked(std::move(checked));
        return;
    }
    GOutputStream* sink = g_memory_output_stream_new_resizable();  // released by the callback
    g_output_stream_splice_async(
        sink, body.get(),
        static_cast<GOutputStreamSpliceFlags>(G_OUTPUT_STREAM_SPLICE_CLOSE_SOURCE |
                                              G_OUTPUT_STREAM_SPLICE_CLOSE_TARGET),
        G_PRIORITY_DEFAULT, nullptr, rest_of_body_read, checked.release());
}

std::optional<std::string_view> header(WebKitURISchemeRequest* request, const char* name) {
    SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
    const char* value = headers ? soup_message_headers_get_one(headers, name) : nullptr;
    return value ? std::optional<std::string_view>(value) : std::nullopt;
}

// Checks the request on the main thread before anything runs: the caller first, then the
// permission for the command; only then is the body read and the command started.
void check_then_run(App& app, WebKitURISchemeRequest* request,
                    std::optional<std::string_view> origin, IpcRespond respond) {
    // A web view of no window of the program has no page, which the caller check refuses.
    MainWindow* window = app.window_showing(webkit_uri_scheme_request_get_web_view(request));
    const char* method = webkit_uri_scheme_request_get_http_method(request);
    std::string page = window ? window->committed_url() : "";
    auto caller = check_caller({method ? method : "", origin, page});
    if (!window || !caller) {
        respond(IpcReply::refused(caller ? "the call does not come from the program's window"
                                         : caller.error()));
        return;
    }

    GCharPtr path;
    GCharPtr query;
    g_uri_split(webkit_uri_scheme_request_get_uri(request), G_URI_FLAGS_ENCODED, nullptr, nullptr,
                nullptr, nullptr, out(path), out(query), nullptr, nullptr);
    std::string command = command_from_path(path ? path.get() : "");
    std::string query_text = query ? query.get() : "";

    auto allowed =
        permission_for({window->label(), page}, command, app.permission_sets(), app.manifest());
    if (!allowed) {
        respond(IpcReply::refused(allowed.error()));
        return;
    }
    read_body_then_run(
        request, std::make_unique<Checked>(Checked{&app, std::move(command), std::move(query_text),
                                                   std::move(respond), std::string()}));
}

void on_request(WebKitURISchemeRequest* request, gpointer data) {
    std::optional<std::string_view> origin = header(request, "Origin");
    auto pending = std::make_shared<PendingReply>(request, std::string(origin.value_or("")));
    IpcRespond respond = [pending](IpcReply reply) { pending->answer(std::move(reply)); };
    try {
        check_then_run(*static_cast<App*>(data), request, origin, respond);
    } catch (const std::exception& error) {
        respond(IpcReply::failed(std::string("the call failed: ") + error.what()));
    }
}

}  // namespace

void register_ipc_transport(WebKitWebContext* context, App& app) {
    std::string scheme(kIpcScheme);
    webkit_web_context_register_uri_scheme(context, scheme.c_str(), on_request, &app, nullptr);
    // An https page may only call a scheme it counts as secure; otherwise the call would be
    // blocked as mixed content.
    webkit_security_manager_register_uri_scheme_as_secure(
        webkit_web_context_get_security_manager(context), scheme.c_str());
}

void respond_from_worker(std::function<IpcReply()> work, IpcRespond respond) {
    atelier::JobPool::shared().submit([work = std::move(work), respond = std::move(respond)] {
        IpcReply reply;
        try {
            reply = work();
        } catch (const std::exception& error) {
            reply = IpcReply::failed(std::string("the command failed: ") + error.what());
        } catch (...) {
            reply = IpcReply::failed("the command failed");
        }
        respond(std::move(reply));
    });
}

}  // namespace orvanel::shell
