// The body of an answer too large for one message (a file read whole), handed to the page in
// pieces as the bridge asks for each: the program's script context then holds one piece at a
// time rather than the whole file in text form, several times over. No GUI header.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "shell/ipc/types.h"

namespace orvanel::shell {

class AnswerPieces {
  public:
    // Whether `reply`'s body goes in pieces: an answer of text or bytes larger than one piece.
    static bool wanted(const IpcReply& reply);

    // Takes the body of `reply`, and what it holds until it has been handed over.
    explicit AnswerPieces(IpcReply& reply);

    std::size_t size() const { return body_.size(); }
    // The next piece, at most kBodyPiece bytes; empty once every piece was taken.
    std::string_view next();
    bool done() const { return offset_ == body_.size(); }
    // Whether the page has asked for no piece for longer than `patience`: it no longer will.
    bool forsaken(std::chrono::milliseconds patience) const {
        return std::chrono::steady_clock::now() - asked_ > patience;
    }

  private:
    std::string body_;
    std::shared_ptr<const void> held_;
    std::size_t offset_ = 0;
    std::chrono::steady_clock::time_point asked_ = std::chrono::steady_clock::now();
};

}  // namespace orvanel::shell
