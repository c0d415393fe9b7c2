// The file contents of a call that carries bytes, fetched from the page one piece at a time as
// the command reads them. The page sends a piece only after the command asked for more, so the
// window holds one piece at most, and a call refused before its command reads sends nothing but
// its arguments. No GUI header.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "shell/ipc/types.h"

namespace orvanel::shell {

// The largest piece the page sends at once.
inline constexpr std::size_t kBodyPiece = 1024 * 1024;

class BodyPipe : public std::enable_shared_from_this<BodyPipe> {
  public:
    // Tells the page whether to send the next piece (true) or to stop (false).
    using Answer = std::function<void(bool more)>;

    // `size` is the byte count the page announced; `patience` how long the command waits for
    // a piece it asked for.
    static std::shared_ptr<BodyPipe> create(std::size_t size,
                                            std::chrono::milliseconds patience = kPatience);

    // Main thread: the page's next piece (its first message carries none); `answer` is kept
    // until the command wants more.
    void arrive(std::string piece, Answer answer);
    // Main thread: the call is over, or its page is gone; a page still sending is told to stop,
    // a command still reading gets an error.
    void close();

    // The reader the command reads from, on its worker.
    BodyReader reader();

    static constexpr std::chrono::milliseconds kPatience = std::chrono::seconds(60);

  private:
    BodyPipe(std::size_t size, std::chrono::milliseconds patience)
        : size_(size), patience_(patience) {}
    std::expected<std::size_t, std::string> read(std::span<char> buffer);
    void demand();

    const std::size_t size_;
    const std::chrono::milliseconds patience_;

    // Shared with the worker.
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::string piece_;
    std::size_t offset_ = 0;    // read of piece_
    std::size_t received_ = 0;  // of all pieces
    bool asked_ = false;        // a demand is on its way to the main thread
    std::string broken_;        // why nothing more can be read

    // Main thread only.
    Answer answer_;
    bool wanted_ = false;  // the command asked before the page's message came
};

}  // namespace orvanel::shell
