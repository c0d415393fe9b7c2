#include "shell/window/local_pages.h"

#include <array>
#include <string_view>

#include "shell/window/embedded.h"
#include "shell/window/local_address.h"

namespace orvanel::shell {
namespace {

struct LocalFile {
    std::string_view path;
    const char* content_type;
};

// Only these names are served: a request cannot reach any other embedded file.
constexpr std::array kLocalFiles = {
    LocalFile{"/index.html", "text/html"},
    LocalFile{"/start.css", "text/css"},
    LocalFile{"/start.js", "text/javascript"},
    LocalFile{"/symbol.svg", "image/svg+xml"},
};

const LocalFile* find_local_file(std::string_view path) {
    for (const LocalFile& file : kLocalFiles) {
        if (file.path == path) {
            return &file;
        }
    }
    return nullptr;
}

void answer(WebKitURISchemeRequest* request, const std::string& csp, GBytes* body, int status,
            const char* reason, const char* content_type) {
    GInputStream* stream = g_memory_input_stream_new_from_bytes(body);
    WebKitURISchemeResponse* response =
        webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(body)));
    webkit_uri_scheme_response_set_status(response, status, reason);
    webkit_uri_scheme_response_set_content_type(response, content_type);
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Security-Policy", csp.c_str());
    webkit_uri_scheme_response_set_http_headers(response, headers);  // takes ownership
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
}

void serve(WebKitURISchemeRequest* request, gpointer data) {
    const auto& csp = *static_cast<const std::string*>(data);
    const char* path = webkit_uri_scheme_request_get_path(request);
    const LocalFile* file = find_local_file(path ? path : "");
    GBytes* body =
        file ? embedded_bytes(std::string(kEmbeddedLocalPages) + std::string(file->path)) : nullptr;
    if (!body) {
        GBytes* empty = g_bytes_new_static("", 0);
        answer(request, csp, empty, 404, "Not Found", "text/plain");
        g_bytes_unref(empty);
        return;
    }
    answer(request, csp, body, 200, "OK", file->content_type);
    g_bytes_unref(body);
}

void free_csp(gpointer data) {
    delete static_cast<std::string*>(data);
}

}  // namespace

void register_local_pages(WebKitWebContext* context, std::string csp) {
    std::string scheme(kLocalScheme);
    webkit_web_context_register_uri_scheme(context, scheme.c_str(), serve,
                                           new std::string(std::move(csp)), free_csp);
    webkit_security_manager_register_uri_scheme_as_secure(
        webkit_web_context_get_security_manager(context), scheme.c_str());
}

}  // namespace orvanel::shell
