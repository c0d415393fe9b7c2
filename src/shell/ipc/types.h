// What an IPC call carries to a command and what the command answers. No GUI header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <expected>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "base/json.h"

namespace orvanel::shell {

// One answer to the page. A reply that is not ok rejects the page's promise with `body` as the
// Error's message; an ok reply resolves it with the body read as its content type says.
struct IpcReply {
    int status = 200;
    std::string content_type;
    std::string body;
    // What the reply keeps until it has been handed to the page (a read's share of memory).
    std::shared_ptr<const void> held{};

    bool ok() const { return status == 200; }

    static IpcReply text(std::string text);        // resolves with a string
    static IpcReply json(const Json& value);       // resolves with the parsed value
    static IpcReply bytes(std::string bytes);      // resolves with a Uint8Array
    static IpcReply refused(std::string message);  // the caller or the command is not allowed
    static IpcReply failed(std::string message);   // bad arguments, or the operation failed
    // A command that threw `thrown` (null: something else, or it found no worker to run on).
    static IpcReply command_failed(const std::exception* thrown);
};

// Reads the file contents a call carries apart from its arguments, piece by piece: fills the
// front of `buffer` and gives the count, 0 once all is read, or why it could not be read. It
// blocks, so a command calls it on a worker, and only once its own checks passed: a refused
// call leaves its contents unsent.
using BodyReader = std::function<std::expected<std::size_t, std::string>(std::span<char> buffer)>;

// What the page script sends as a call's file contents, apart from its arguments: nothing, the
// bytes of the "data" argument, or the "text" argument in UTF-8.
enum class CarriedBody { none, bytes, text };

// A call as the command sees it, after the caller and the permission were checked.
struct IpcCall {
    std::string command;
    Json args = Json::object();  // always an object
    BodyReader body{};           // the file contents, for the commands that carry them
    // Where it came from, as checked: the window's label, the page shown then and that page's
    // number among the window's documents (a job's events belong to that page).
    std::string window{};
    std::string page_url{};
    std::uint64_t page = 0;
};

// Hands the reply back to the page. Call it once, from any thread.
using IpcRespond = std::function<void(IpcReply)>;

}  // namespace orvanel::shell
