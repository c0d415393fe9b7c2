#include "shell/ipc/types.h"

#include <algorithm>
#include <memory>

namespace orvanel::shell {

IpcReply IpcReply::text(std::string text) {
    return {200, "text/plain; charset=utf-8", std::move(text)};
}

IpcReply IpcReply::json(const Json& value) {
    return {200, "application/json", to_json_text(value)};
}

IpcReply IpcReply::bytes(std::string bytes) {
    return {200, "application/octet-stream", std::move(bytes)};
}

IpcReply IpcReply::refused(std::string message) {
    return {403, "text/plain; charset=utf-8", std::move(message)};
}

BodyReader body_of(std::string bytes) {
    auto rest = std::make_shared<std::string>(std::move(bytes));
    auto offset = std::make_shared<std::size_t>(0);
    return [rest, offset](std::span<char> buffer) -> std::expected<std::size_t, std::string> {
        std::size_t count = std::min(buffer.size(), rest->size() - *offset);
        std::copy_n(rest->data() + *offset, count, buffer.data());
        *offset += count;
        return count;
    };
}

IpcReply IpcReply::failed(std::string message) {
    return {400, "text/plain; charset=utf-8", std::move(message)};
}

IpcReply IpcReply::command_failed(const std::exception* thrown) {
    return failed(thrown ? std::string("the command failed: ") + thrown->what()
                         : std::string("the command failed"));
}

}  // namespace orvanel::shell
