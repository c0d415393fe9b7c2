#include "shell/window/shell_values.h"

#include "base/json.h"

namespace orvanel::shell {

std::expected<Url, std::string> parse_shell_origin(std::string_view text) {
    return Url::parse_with_reason(text);
}

std::string origin_text(const Url& shell_origin) {
    std::string text = shell_origin.href();
    while (!text.empty() && text.back() == '/') {
        text.pop_back();
    }
    return text;
}

std::expected<std::string, std::string> start_url(const Url& shell_origin) {
    auto joined = shell_origin.join("/chat");
    if (!joined) {
        return std::unexpected(joined.error());
    }
    return joined->href();
}

std::string shell_object_text(std::string_view origin_text, std::string_view start_url,
                              std::string_view version) {
    Json object = {
        {"atelier", true}, {"download", true},   {"origin", origin_text}, {"platform", "desktop"},
        {"relay", true},   {"start", start_url}, {"version", version},
    };
    return to_json_text(object);
}

// A plain assignment would let the page replace or delete the global; defined this way it
// stays the shell's (enumerable still, as a global set by assignment is).
std::string shell_script(std::string_view shell_object_text) {
    return "Object.defineProperty(window, \"__ovShell\", {value: Object.freeze(" +
           std::string(shell_object_text) +
           "), writable: false, configurable: false, enumerable: true});";
}

std::string user_agent(std::string_view version) {
    return std::string(kBrowserSignature) + " Orvanel/" + std::string(version) + " (desktop)";
}

}  // namespace orvanel::shell
