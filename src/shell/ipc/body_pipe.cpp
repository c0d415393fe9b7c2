/*
 * Passes a call's bytes from the main thread to a blocking reader on a worker, one piece at a
 * time. The reader uses up the held piece, posts a demand to the main thread and sleeps; the
 * demand answers the page's kept message, and the next piece wakes the reader. The first reason
 * for breaking off is kept and ends both sides.
 */
#include "shell/ipc/body_pipe.h"

#include <algorithm>
#include <cstring>

#include "shell/main_thread.h"

namespace orvanel::shell {

std::shared_ptr<BodyPipe> BodyPipe::create(std::size_t size, std::chrono::milliseconds patience) {
    // The constructor is private, which rules out make_shared.
    return std::shared_ptr<BodyPipe>(new BodyPipe(size, patience));
}

void BodyPipe::arrive(std::string piece, Answer answer) {
    const bool empty = piece.empty();
    bool complete = false;
    {
        std::lock_guard lock(mutex_);
        if (!broken_.empty()) {
            answer(false);
            return;
        }
        if (!empty) {
            // `received_` never passes `size_`, so the subtraction cannot wrap: with 8 of 10 bytes
            // received, a piece of 3 exceeds the remaining 2. An unread piece must not be
            // overwritten either.
            if (piece.size() > size_ - received_ || offset_ < piece_.size()) {
                broken_ = "the page sent more than it announced";
            } else {
                received_ += piece.size();
                piece_ = std::move(piece);
                offset_ = 0;
                asked_ = false;
            }
        }
        complete = !broken_.empty() || received_ == size_;
    }
    arrived_.notify_all();
    if (complete) {
        answer(false);
        return;
    }
    if (empty && wanted_) {
        wanted_ = false;
        answer(true);
        return;
    }
    wanted_ = false;
    answer_ = std::move(answer);
}

void BodyPipe::close() {
    {
        std::lock_guard lock(mutex_);
        if (broken_.empty()) {
            broken_ = "the call ended";
        }
    }
    arrived_.notify_all();
    if (Answer answer = std::exchange(answer_, nullptr)) {
        answer(false);
    }
}

// The command has read all it was given: the page's kept message is answered with "more", or,
// when it has not come yet, answered so as soon as it comes.
void BodyPipe::demand() {
    if (Answer answer = std::exchange(answer_, nullptr)) {
        answer(true);
    } else {
        wanted_ = true;
    }
}

BodyReader BodyPipe::reader() {
    // The reader shares ownership, so the pipe outlives the call while a command still holds it.
    return [pipe = shared_from_this()](std::span<char> buffer) { return pipe->read(buffer); };
}

std::expected<std::size_t, std::string> BodyPipe::read(std::span<char> buffer) {
    std::unique_lock lock(mutex_);
    while (true) {
        // Held bytes and a complete body come before `broken_`, so a body that arrived whole can
        // still be read after close().
        if (offset_ < piece_.size()) {
            const std::size_t count = std::min(buffer.size(), piece_.size() - offset_);
            std::memcpy(buffer.data(), piece_.data() + offset_, count);
            offset_ += count;
            if (offset_ == piece_.size()) {
                piece_ = {};  // gone before the next one is asked for
                offset_ = 0;
            }
            return count;
        }
        if (received_ == size_) {
            return 0;
        }
        if (!broken_.empty()) {
            return std::unexpected("the call could not be read: " + broken_);
        }
        if (!asked_) {
            asked_ = true;
            post_to_main([pipe = shared_from_this()] { pipe->demand(); });
        }
        const std::size_t before = received_;
        // Waiting releases the mutex for arrive(). An empty message does not end the wait, and the
        // patience starts anew for each piece.
        if (!arrived_.wait_for(lock, patience_,
                               [&] { return received_ != before || !broken_.empty(); })) {
            broken_ = "the page stopped sending it";
        }
    }
}

}  // namespace orvanel::shell
