/*
 * Passes a call's body from the page to a command on a worker thread, piece by piece, and checks
 * who waits for whom. Page stands for the sender and records the answer to each message, true for
 * "send more" and false for "stop". Command reads on its own thread until the end or an error. The
 * answers to a waiting page arrive through the main loop, so the test has to keep running it while
 * it waits.
 */
#include "shell/ipc/body_pipe.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "unit/shell/main_loop.h"

namespace orvanel::shell {
namespace {

using namespace std::chrono_literals;

// The page's side: each message it sent and the answer it got, run on this test's main loop.
struct Page {
    // One slot for each message, empty until it is answered, so "no answer yet" differs from a
    // "stop".
    std::vector<std::optional<bool>> answers;
    BodyPipe::Answer next() {
        answers.emplace_back();
        // The callback keeps an index, because a reference into the vector would break when a
        // later message makes it grow.
        return [this, index = answers.size() - 1](bool more) { answers[index] = more; };
    }
    // Runs the main loop until the newest message is answered.
    std::optional<bool> wait() {
        // Gives up after ten seconds and returns the empty slot, so a lost answer fails the test
        // and does not hang it.
        for (auto deadline = std::chrono::steady_clock::now() + 10s;
             !answers.back() && std::chrono::steady_clock::now() < deadline;) {
            main_loop_step();
            std::this_thread::yield();
        }
        return answers.back();
    }
};

// Reads the whole body on a worker, as a command does.
struct Command {
    std::string read;
    std::string error;
    // Declared after the texts, so they exist before the thread writes to them.
    std::thread thread;
    explicit Command(BodyReader reader)
        : thread([this, reader = std::move(reader)] {
              // Smaller than the pieces on purpose: one of 1000 bytes takes at least four reads.
              std::vector<char> buffer(300);
              while (true) {
                  auto got = reader(buffer);
                  if (!got) {
                      error = got.error();
                      return;
                  }
                  // Zero bytes mark the end of the body, not a pause.
                  if (*got == 0) {
                      return;
                  }
                  read.append(buffer.data(), *got);
              }
          }) {}
    ~Command() { thread.join(); }
};

TEST(BodyPipe, ThePageSendsEachPieceOnlyOnceTheCommandAskedForIt) {
    const std::vector<std::string> pieces = {std::string(1000, 'a'), std::string(1000, 'b'),
                                             std::string(500, 'c')};
    auto pipe = BodyPipe::create(2500);
    Page page;
    pipe->arrive("", page.next());
    // Tests for an empty slot; an answer of "stop" would fail here too.
    EXPECT_FALSE(page.answers.back()) << "answered before the command read";
    {
        Command command(pipe->reader());
        for (const std::string& piece : pieces) {
            ASSERT_EQ(page.wait(), true);
            pipe->arrive(piece, page.next());
        }
        EXPECT_EQ(page.wait(), false) << "all was sent";
        command.thread.join();
        // The destructor joins again, which a thread already joined does not allow, so an empty
        // one takes its place.
        command.thread = std::thread([] {});
        EXPECT_EQ(command.read, pieces[0] + pieces[1] + pieces[2]);
        EXPECT_EQ(command.error, "");
    }
    pipe->close();
    // The opening message and the three pieces.
    EXPECT_EQ(page.answers.size(), 4u);
}

TEST(BodyPipe, ACallThatEndsUnreadStopsThePageAtItsFirstMessage) {
    auto pipe = BodyPipe::create(300u << 20);
    Page page;
    pipe->arrive("", page.next());
    pipe->close();
    // No main loop has run, so closing the pipe answers the waiting message directly.
    EXPECT_EQ(page.answers.back(), false);
    pipe->arrive(std::string(10, 'x'), page.next());
    EXPECT_EQ(page.answers.back(), false) << "a late piece is refused";
}

TEST(BodyPipe, MoreThanAnnouncedOrNothingInTimeBreaksTheRead) {
    {
        auto pipe = BodyPipe::create(10);
        Page page;
        pipe->arrive("", page.next());
        Command command(pipe->reader());
        // Once this answer is in, the command is known to be reading, and the piece that is too
        // long breaks a read in progress.
        ASSERT_EQ(page.wait(), true);
        pipe->arrive(std::string(11, 'x'), page.next());
        EXPECT_EQ(page.answers.back(), false);
        command.thread.join();
        command.thread = std::thread([] {});
        EXPECT_EQ(command.error,
                  "the call could not be read: the page sent more than it announced");
    }
    {
        // The page sends nothing at all, so the short patience of 50 ms is what ends the read.
        auto pipe = BodyPipe::create(10, 50ms);
        Command command(pipe->reader());
        command.thread.join();
        command.thread = std::thread([] {});
        EXPECT_EQ(command.error, "the call could not be read: the page stopped sending it");
    }
}

}  // namespace
}  // namespace orvanel::shell
