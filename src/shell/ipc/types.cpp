#include "shell/ipc/types.h"

#include <algorithm>
#include <memory>
#include <utility>

namespace orvanel::shell {

IpcReply IpcReply::text(std::string text) {
    return {200, "text/plain; charset=utf-8", std::move(text)};
}

IpcReply IpcReply::json(const Json& value) {
    return json_text(to_json_text(value));
}

IpcReply IpcReply::json_text(std::string text) {
    return {200, "application/json", std::move(text)};
}

IpcReply IpcReply::bytes(std::string bytes) {
    return {200, "application/octet-stream", std::move(bytes)};
}

IpcReply IpcReply::refused(std::string message) {
    return {403, "text/plain; charset=utf-8", std::move(message)};
}

IpcReply IpcReply::failed(std::string message) {
    return {400, "text/plain; charset=utf-8", std::move(message)};
}

IpcReply IpcReply::command_failed(const std::exception* thrown) {
    // Copies the text of what() into the reply, which therefore does not depend on the exception
    // staying alive.
    return failed(thrown ? std::string("the command failed: ") + thrown->what()
                         : std::string("the command failed"));
}

}  // namespace orvanel::shell
