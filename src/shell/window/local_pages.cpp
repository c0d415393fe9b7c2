/*
 * Serves the program's own pages from files embedded in it, under a scheme registered with the web
 * context. Each request goes to serve(), which looks its path up in a fixed table, fetches the
 * bytes and passes them to answer(). Every response, the 404 included, carries the same content
 * security policy, held in one string that the registration owns.
 */
#include "shell/window/local_pages.h"

#include <array>
#include <string_view>

#include "shell/config/embedded_bytes.h"
#include "shell/config/local_address.h"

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
    // The page shown in place of one that failed (page_recovery.h), loaded with its own address;
    // its style and script come from here.
    LocalFile{"/recovery.css", "text/css"},
    LocalFile{"/recovery.js", "text/javascript"},
};

// The whole path must match, case included: "/start.css" is found, "/" and "/Start.css" give null.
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
    // The stream keeps its own reference to the bytes, so the caller may drop its own once this
    // returns.
    auto stream = adopt(g_memory_input_stream_new_from_bytes(body));
    auto response = adopt(
        webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(g_bytes_get_size(body))));
    webkit_uri_scheme_response_set_status(response.get(), status, reason);
    webkit_uri_scheme_response_set_content_type(response.get(), content_type);
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Security-Policy", csp.c_str());
    webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes ownership
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void serve(WebKitURISchemeRequest* request, gpointer data) {
    const auto& csp = *static_cast<const std::string*>(data);
    const char* path = webkit_uri_scheme_request_get_path(request);
    // A null path is looked up as an empty one, which matches no entry.
    const LocalFile* file = find_local_file(path ? path : "");
    GBytesPtr body =
        file ? embedded_bytes(std::string(kEmbeddedLocalPages) + std::string(file->path)) : nullptr;
    // Reached both for a path outside the table, where `file` is null, and for a listed file whose
    // bytes were not found; `file` is read only past this point.
    if (!body) {
        GBytesPtr empty(g_bytes_new_static("", 0));
        answer(request, csp, empty.get(), 404, "Not Found", "text/plain");
        return;
    }
    answer(request, csp, body.get(), 200, "OK", file->content_type);
}

void free_csp(gpointer data) {
    delete static_cast<std::string*>(data);
}

}  // namespace

void register_local_pages(WebKitWebContext* context, std::string csp) {
    std::string scheme(kLocalScheme);
    // The policy lives on the heap because requests read it long after this function returns; the
    // context calls free_csp() when it lets go of the scheme.
    webkit_web_context_register_uri_scheme(context, scheme.c_str(), serve,
                                           new std::string(std::move(csp)), free_csp);
    // Without this the engine could treat these files as mixed content when a page loaded over
    // HTTPS uses them.
    webkit_security_manager_register_uri_scheme_as_secure(
        webkit_web_context_get_security_manager(context), scheme.c_str());
}

}  // namespace orvanel::shell
