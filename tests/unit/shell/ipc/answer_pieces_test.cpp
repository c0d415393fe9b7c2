// A large answer's body handed out in pieces: which answers go so, the pieces in order, and what
// the answer held going with the body.
#include "shell/ipc/answer_pieces.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "shell/ipc/body_pipe.h"

namespace orvanel::shell {
namespace {

// A body goes in pieces only when it is longer than one piece: exactly kBodyPiece does not, one
// byte more does. Failures and JSON are left out even at the larger size.
TEST(AnswerPieces, OnlyLargeTextOrBytesGoInPieces) {
    const std::string large(kBodyPiece + 1, 'x');
    EXPECT_TRUE(AnswerPieces::wanted(IpcReply::bytes(large)));
    EXPECT_TRUE(AnswerPieces::wanted(IpcReply::text(large)));
    EXPECT_FALSE(AnswerPieces::wanted(IpcReply::bytes(std::string(kBodyPiece, 'x'))));
    EXPECT_FALSE(AnswerPieces::wanted(IpcReply::failed(large)));
    EXPECT_FALSE(AnswerPieces::wanted(IpcReply::json(large)));
}

TEST(AnswerPieces, HandsOutTheBodyInOrderAndLetsGoOfWhatItHeld) {
    std::string body;
    // Two full pieces and three bytes, so at least three calls are needed and the last piece can
    // be short.
    for (std::size_t i = 0; i < 2 * kBodyPiece + 3; ++i) {
        body += static_cast<char>(i % 251);
    }
    IpcReply reply = IpcReply::bytes(body);
    auto share = std::make_shared<int>(0);
    reply.held = share;
    std::string taken;
    {
        AnswerPieces pieces(reply);
        // The body has moved out of the reply, so the large text is not held twice.
        EXPECT_TRUE(reply.body.empty());
        EXPECT_EQ(pieces.size(), body.size());
        while (!pieces.done()) {
            const std::string_view piece = pieces.next();
            ASSERT_FALSE(piece.empty());
            EXPECT_LE(piece.size(), kBodyPiece);
            taken += piece;
        }
        EXPECT_TRUE(pieces.next().empty());
        EXPECT_FALSE(pieces.forsaken(BodyPipe::kPatience));
        // One owner is this test and the other is the pieces, so the reply has given up its share.
        EXPECT_EQ(share.use_count(), 2);
    }
    EXPECT_EQ(share.use_count(), 1);
    // Compared inside EXPECT_TRUE so that a failure does not print both large bodies.
    EXPECT_TRUE(taken == body);
}

}  // namespace
}  // namespace orvanel::shell
