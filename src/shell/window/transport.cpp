#include "shell/window/transport.h"

#include <atomic>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>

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

// Where a call came from, as the checks saw it.
struct CallSource {
    std::string window;
    std::string page_url;
    std::uint64_t page = 0;
};

// Runs a call whose arguments were read, on the main thread.
void run_call(const IpcCommand& command, App& app, const CallSource& source,
              std::expected<IpcCall, std::string> call, const IpcRespond& respond) {
    if (!call) {
        respond(IpcReply::failed(call.error()));
        return;
    }
    call->window = source.window;
    call->page_url = source.page_url;
    call->page = source.page;
    try {
        command.run(app, std::move(*call), respond);
    } catch (const std::exception& error) {
        respond(IpcReply::failed(std::string("the command failed: ") + error.what()));
    }
}

// A JSON body on its way in, read in pieces without blocking the main thread; each piece is
// counted against the cap before the next is asked for.
// The command is a copy: the registry may change while the body arrives.
struct BodyRead {
    App* app;
    CallSource source;
    IpcCommand command;
    IpcRespond respond;
    GObjectPtr<GInputStream> stream;
    CallBody body;
};

constexpr gsize kBodyPiece = 64 * 1024;

void piece_read(GObject* stream, GAsyncResult* result, gpointer data) {
    std::unique_ptr<BodyRead> read(static_cast<BodyRead*>(data));
    GErrorPtr error;
    GBytesPtr piece(g_input_stream_read_bytes_finish(G_INPUT_STREAM(stream), result, out(error)));
    if (!piece) {
        read->respond(IpcReply::failed(std::string("the call could not be read: ") +
                                       (error ? error->message : "no data")));
        return;
    }
    gsize size = 0;
    const auto* bytes = static_cast<const char*>(g_bytes_get_data(piece.get(), &size));
    if (size == 0) {
        run_call(read->command, *read->app, read->source,
                 read_call(read->command.name, read->body.take()), read->respond);
        return;
    }
    if (auto counted = read->body.add({bytes, size}); !counted) {
        read->respond(IpcReply::failed(counted.error()));  // and nothing more is read
        return;
    }
    GInputStream* next = read->stream.get();
    g_input_stream_read_bytes_async(next, kBodyPiece, G_PRIORITY_DEFAULT, nullptr, piece_read,
                                    read.release());
}

std::optional<std::string_view> header(WebKitURISchemeRequest* request, const char* name) {
    SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
    const char* value = headers ? soup_message_headers_get_one(headers, name) : nullptr;
    return value ? std::optional<std::string_view>(value) : std::nullopt;
}

// The raw body of a call that carries bytes, read by the command on its worker. The reader
// keeps the stream alive, and the request too, as the stream belongs to it.
BodyReader body_reader(WebKitURISchemeRequest* request) {
    struct Source {
        GObjectPtr<WebKitURISchemeRequest> request;
        GObjectPtr<GInputStream> stream;
    };
    auto source = std::make_shared<Source>(
        Source{retain(request), adopt(webkit_uri_scheme_request_get_http_body(request))});
    return [source](std::span<char> buffer) -> std::expected<std::size_t, std::string> {
        if (!source->stream) {
            return 0;
        }
        GErrorPtr error;
        gssize got = g_input_stream_read(source->stream.get(), buffer.data(), buffer.size(),
                                         nullptr, out(error));
        if (got < 0) {
            return std::unexpected(std::string("the call could not be read: ") +
                                   (error ? error->message : "read failed"));
        }
        return static_cast<std::size_t>(got);
    };
}

// Starts the command once its arguments are read. Arguments in the query are read at once and
// the body is left to the command, which reads it after its own checks; a JSON body is read
// without blocking, up to the cap.
void read_then_run(App& app, CallSource source, const IpcCommand& command,
                   WebKitURISchemeRequest* request, std::string_view query, IpcRespond respond) {
    if (command.carries_bytes) {
        run_call(command, app, source, read_byte_call(command.name, query, body_reader(request)),
                 respond);
        return;
    }
    auto read = std::make_unique<BodyRead>(
        BodyRead{&app, std::move(source), command, std::move(respond),
                 adopt(webkit_uri_scheme_request_get_http_body(request)), CallBody()});
    if (auto declared = read->body.expect(header(request, "Content-Length")); !declared) {
        read->respond(IpcReply::failed(declared.error()));
        return;
    }
    if (!read->stream) {
        run_call(command, app, read->source, read_call(command.name, ""), read->respond);
        return;
    }
    GInputStream* stream = read->stream.get();
    g_input_stream_read_bytes_async(stream, kBodyPiece, G_PRIORITY_DEFAULT, nullptr, piece_read,
                                    read.release());
}

// Checks the request on the main thread before anything runs: the caller first, then the
// permission for the command; only then are the arguments read and the command started.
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
    const IpcCommand* known = app.ipc_command(command);
    if (!known) {
        respond(IpcReply::failed("unknown command \"" + command + "\""));
        return;
    }
    CallSource source{window->label(), page, window->job_events().page()};
    read_then_run(app, std::move(source), *known, request, query_text, std::move(respond));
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

}  // namespace orvanel::shell
