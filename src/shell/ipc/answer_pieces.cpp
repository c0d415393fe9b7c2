/*
 * Cuts a large successful answer into pieces by moving an offset through the body it took over.
 */
#include "shell/ipc/answer_pieces.h"

#include <algorithm>
#include <utility>

#include "shell/ipc/body_pipe.h"

namespace orvanel::shell {

bool AnswerPieces::wanted(const IpcReply& reply) {
    const bool carried = reply.content_type.starts_with("application/octet-stream") ||
                         reply.content_type.starts_with("text/plain");
    return reply.ok() && carried && reply.body.size() > kBodyPiece;
}

AnswerPieces::AnswerPieces(IpcReply& reply)
    : body_(std::exchange(reply.body, {})), held_(std::exchange(reply.held, {})) {}

// The view points into body_, so it must not outlive this object. A body of 2.5 MiB gives 1, 1 and
// 0.5 MiB, then empty views.
std::string_view AnswerPieces::next() {
    asked_ = std::chrono::steady_clock::now();
    const std::size_t count = std::min(kBodyPiece, body_.size() - offset_);
    const std::string_view piece(body_.data() + offset_, count);
    offset_ += count;
    return piece;
}

}  // namespace orvanel::shell
