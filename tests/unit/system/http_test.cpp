/*
 * Runs HttpClient against a loopback server in the same process and checks what reaches the
 * callbacks and which kind of failure comes back. The target of a request picks the canned answer
 * in Server, from a plain body to redirects, a proxied address and a body that stops halfway. A
 * test gets its client from client() and hands it a request made by a Received, whose callbacks
 * record header lines and body. The test then compares that record, and the status or failure kind
 * that get returns, with what the server was told to send.
 */
#include "system/http.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/loopback_server.h"

namespace orvanel::system {
namespace {

using test::http_answer;

// "hello, decoded" compressed with gzip.
const std::string kGzipped(
    "\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\xff\xcb\x48\xcd\xc9\xc9\xd7\x51\x48\x49\x4d\xce\x4f"
    "\x49\x4d\x01\x00\x77\xad\xb6\x30\x0e\x00\x00\x00",
    34);

// 300 KiB of a pattern that repeats every 251 bytes. As 251 is prime, pieces cut at a power of two
// do not line up with it: the byte at 16384 is 69, not 0 as at the start, so a lost or swapped
// piece shows in a comparison.
std::string big_body() {
    std::string bytes(300 * 1024, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i % 251);
    return bytes;
}

// A loopback server with the answers below. "/held" sends its head and a first piece, and then
// nothing until the test lets it go (or ends).
class Server {
  public:
    // The handler captures this and uses the mutex, the condition variable and the flag. They are
    // declared before server_, so they exist before the first request can arrive.
    Server()
        : server_([this](const test::LoopbackRequest& request, const Send& send) {
              answer(request, send);
          }) {}
    // The body of a destructor runs before its members are destroyed, so an answer still waiting
    // at "/held" is released while the mutex and the condition variable exist, and before server_
    // begins to end.
    ~Server() { let_go(); }

    std::string url(const std::string& path) const { return server_.url(path); }
    void stop() { server_.stop(); }

  private:
    using Send = test::LoopbackServer::Send;

    void answer(const test::LoopbackRequest& request, const Send& send) {
        const std::string& target = request.target;
        if (target == "/hello") {
            send(http_answer(200, {"X-Test: yes", "Content-Type: text/plain"}, "hello world"));
        } else if (target == "/agent") {
            // Joins both fields with a bar, so that one comparison of the body covers the two.
            send(http_answer(200, {},
                             request.fields.at("user-agent") + "|" + request.fields.at("accept")));
        } else if (target == "/big") {
            send(http_answer(200, {}, big_body()));
        } else if (target.starts_with("/hops/")) {
            // "/hops/N" takes N + 1 redirects to reach "/hello": "/hops/2" leads to "/hops/1",
            // then "/hops/0", then "/hello". The number starts at character 6, after "/hops/".
            const int left = std::stoi(target.substr(6));
            const std::string next = left == 0 ? "/hello" : "/hops/" + std::to_string(left - 1);
            send(http_answer(302, {"Location: " + next}, ""));
        } else if (target == "/to-https") {
            // Names this same server and port, so nothing but the scheme changes in the redirect.
            send(http_answer(
                302, {"Location: https://127.0.0.1:" + std::to_string(server_.port()) + "/hello"},
                ""));
        } else if (target == "/gzip") {
            send(http_answer(200, {"Content-Encoding: gzip"}, kGzipped));
        } else if (target == "/cut") {
            // Closes the connection halfway through the declared body.
            send("HTTP/1.1 200 Answer\r\nContent-Length: 10\r\nConnection: close\r\n\r\nfirst");
        } else if (target == "/held") {
            // Ten bytes are declared and five sent, so the client has to go on waiting for the
            // rest.
            send("HTTP/1.1 200 Answer\r\nContent-Length: 10\r\nConnection: close\r\n\r\nfirst");
            // The predicate covers a release that came before this wait, which then returns at
            // once, as well as a wake-up without a release.
            std::unique_lock lock(mutex_);
            released_.wait(lock, [this] { return let_go_; });
        } else if (target.starts_with("http://")) {
            // Asked as a proxy: the request names the whole address.
            // Some clients write the default port out (Wine's WinHTTP does); both are the same
            // address.
            std::string address = target;
            if (const std::size_t port = address.find(":80/"); port != std::string::npos)
                address.erase(port, 3);
            send(http_answer(200, {}, "proxied " + address));
        } else {
            send(http_answer(404, {}, "not here"));
        }
    }

    void let_go() {
        {
            // The flag changes under the mutex, so a waiter cannot check it, find it false and
            // then miss the notification before it sleeps.
            const std::lock_guard lock(mutex_);
            let_go_ = true;
        }
        // Notified after the lock is given up, so the woken answer need not wait for it again.
        released_.notify_all();
    }

    std::mutex mutex_;
    std::condition_variable released_;
    bool let_go_ = false;
    test::LoopbackServer server_;  // last: it ends before what its answers use
};

// What one exchange handed to the callbacks.
struct Received {
    // Lines keep their "\r\n". When redirects are followed, the lines of all the answers gather
    // here in order.
    std::vector<std::string> header_lines;
    std::string body;
    // Counts the calls of on_body, which shows whether a long body came in more than one piece.
    int pieces = 0;
    // Stays 0 unless a test sets an on_tick of its own that counts here; request() sets none.
    int ticks = 0;

    // The callbacks hold the address of this object, so it must stay alive and in place until get
    // returns. Tests may replace single callbacks or set the proxy on the returned request before
    // they use it.
    HttpRequest request(const std::string& url) {
        return {
            .url = url,
            .proxy = "",
            .on_header_line =
                [this](std::string_view line) {
                    // Copies the characters, so the record does not depend on the buffer behind
                    // the view. Answering true lets the exchange go on.
                    header_lines.emplace_back(line);
                    return true;
                },
            .on_body =
                [this](std::string_view data) {
                    body.append(data);
                    ++pieces;
                    return true;
                },
        };
    }

    // Gives one entry for each answer received, redirects included. The cut after 12 characters
    // drops the reason phrase, such as the "Answer" in "HTTP/1.1 200 Answer".
    std::vector<std::string> status_lines() const {
        std::vector<std::string> lines;
        for (const std::string& line : header_lines)
            if (line.starts_with("HTTP/"))
                lines.push_back(line.substr(0, 12));  // "HTTP/1.1 200"
        return lines;
    }
};

// Takes the settings by value so that it can fill in a user agent where a test names none. A
// client that cannot be made throws, which fails the test before the empty result is used.
HttpClient client(HttpClientSettings settings = {}) {
    if (settings.user_agent.empty())
        settings.user_agent = "OrvanelTest/1";
    auto made = HttpClient::create(settings);
    if (!made)
        throw std::runtime_error(made.error().message);
    // Moves the client out of the result that holds it; returning *made alone would ask for a
    // copy.
    return std::move(*made);
}

TEST(Http, AnAnswerReachesTheCallbacksLineByLineAndInPieces) {
    Server server;
    auto http = client({.receive_buffer = 16 * 1024});
    Received got;
    const auto answer = http.get(got.request(server.url("/hello")));
    ASSERT_TRUE(answer) << answer.error().message;
    EXPECT_EQ(answer->status, 200);
    EXPECT_EQ(got.body, "hello world");
    ASSERT_FALSE(got.header_lines.empty());
    EXPECT_TRUE(got.header_lines.front().starts_with("HTTP/1.1 200")) << got.header_lines.front();
    EXPECT_NE(std::ranges::find(got.header_lines, "X-Test: yes\r\n"), got.header_lines.end());
    EXPECT_EQ(got.header_lines.back(), "\r\n") << "the blank line that ends the block";
    for (const std::string& line : got.header_lines)
        EXPECT_TRUE(line.ends_with("\r\n")) << line;

    // The same client is used again with a new record, so nothing of the first answer can mix with
    // the second.
    Received big;
    ASSERT_TRUE(http.get(big.request(server.url("/big")))) << "a second request of one client";
    EXPECT_EQ(big.body, big_body());
    EXPECT_GT(big.pieces, 1);
}

TEST(Http, SendsTheUserAgentAndAcceptsAnything) {
    Server server;
    auto http = client({.user_agent = "Orvanel/9.9.9"});
    Received got;
    ASSERT_TRUE(http.get(got.request(server.url("/agent"))));
    EXPECT_EQ(got.body, "Orvanel/9.9.9|*/*");
}

// A 404 comes back as a success of get with its status and body; a failure means that the exchange
// itself did not work.
TEST(Http, AnErrorStatusIsAnAnswer) {
    Server server;
    auto http = client();
    Received got;
    const auto answer = http.get(got.request(server.url("/missing")));
    ASSERT_TRUE(answer) << answer.error().message;
    EXPECT_EQ(answer->status, 404);
    EXPECT_EQ(got.body, "not here");
}

TEST(Http, RedirectsAreFollowedUpToTheLimitOrHandedBack) {
    Server server;
    {
        // With a limit of 0 the redirect is itself the answer, not a failure of kind redirects.
        auto http = client({.follow_redirects = 0});
        Received got;
        const auto answer = http.get(got.request(server.url("/hops/0")));
        ASSERT_TRUE(answer) << answer.error().message;
        EXPECT_EQ(answer->status, 302);
        EXPECT_NE(std::ranges::find(got.header_lines, "Location: /hello\r\n"),
                  got.header_lines.end());
    }
    {
        // "/hops/2" needs three redirects, so a limit of 3 is just enough.
        auto http = client({.follow_redirects = 3, .redirect_protocols = "http"});
        Received got;
        const auto answer = http.get(got.request(server.url("/hops/2")));
        ASSERT_TRUE(answer) << answer.error().message;
        EXPECT_EQ(answer->status, 200);
        EXPECT_EQ(got.body, "hello world") << "only the last answer's body";
        // Header lines of the followed redirects reach the callback too, so three 302 blocks come
        // before the 200.
        EXPECT_EQ(got.status_lines(), (std::vector<std::string>{"HTTP/1.1 302", "HTTP/1.1 302",
                                                                "HTTP/1.1 302", "HTTP/1.1 200"}));
    }
    {
        // One redirect short of the three that are needed, so the exchange fails instead of
        // handing back the last 302.
        auto http = client({.follow_redirects = 2, .redirect_protocols = "http"});
        Received got;
        const auto answer = http.get(got.request(server.url("/hops/2")));
        ASSERT_FALSE(answer);
        EXPECT_EQ(answer.error().kind, HttpFailureKind::redirects) << answer.error().message;
    }
}

TEST(Http, SchemesOutsideTheAllowedOnesAreRefused) {
    Server server;
    {
        // A scheme refused in a redirect is a transfer failure, as the exchange has begun by then;
        // one refused in the first address, as in the next block, is a setup failure.
        auto http = client({.follow_redirects = 3, .redirect_protocols = "http"});
        Received got;
        const auto answer = http.get(got.request(server.url("/to-https")));
        ASSERT_FALSE(answer) << "a redirect to a scheme not allowed for redirects";
        EXPECT_EQ(answer.error().kind, HttpFailureKind::transfer) << answer.error().message;
    }
    {
        auto http = client({.protocols = "https"});
        Received got;
        const auto answer = http.get(got.request(server.url("/hello")));
        ASSERT_FALSE(answer);
        EXPECT_EQ(answer.error().kind, HttpFailureKind::setup) << answer.error().message;
        // No header line arrived, so the refusal came before any answer was read.
        EXPECT_TRUE(got.header_lines.empty());
    }
    {
        // The bracket opens an IPv6 address and is never closed, so the address cannot be parsed.
        auto http = client();
        Received got;
        const auto answer = http.get(got.request("http://[bad"));
        ASSERT_FALSE(answer);
        EXPECT_EQ(answer.error().kind, HttpFailureKind::setup) << answer.error().message;
    }
}

TEST(Http, AContentEncodingIsUndoneOnlyWhenAsked) {
    Server server;
    Received raw;
    ASSERT_TRUE(client({.decode_content = false}).get(raw.request(server.url("/gzip"))));
    EXPECT_EQ(raw.body, kGzipped);
    Received decoded;
    const auto answer = client({.decode_content = true}).get(decoded.request(server.url("/gzip")));
#ifdef _WIN32
    if (answer) {
        EXPECT_EQ(decoded.body, "hello, decoded");
    } else {
        // A system that cannot undo it (Windows before 8.1, Wine 8) says so; it never hands the
        // encoded bytes over as the body.
        EXPECT_EQ(answer.error().kind, HttpFailureKind::decoding) << answer.error().message;
        EXPECT_TRUE(decoded.body.empty());
    }
#else
    // libcurl undoes an encoding only when it asked for one (CURLOPT_ACCEPT_ENCODING), which the
    // Linux client never does: the body stays as sent.
    ASSERT_TRUE(answer) << answer.error().message;
    EXPECT_EQ(decoded.body, kGzipped);
#endif
}

TEST(Http, ARequestGoesThroughTheProxyItNamesUnlessTheHostIsExempt) {
    Server proxy;
    auto http = client();
    Received got;
    // The top-level name "invalid" is reserved and never resolves, so a body can come only through
    // the proxy.
    auto request = got.request("http://orvanel.invalid/file?x=1");
    request.proxy = proxy.url("");
    const auto answer = http.get(request);
    ASSERT_TRUE(answer) << answer.error().message;
    EXPECT_EQ(got.body, "proxied http://orvanel.invalid/file?x=1");
    Received listed;
    request = listed.request("http://orvanel.invalid/file");
    request.proxy = proxy.url("");
    // "invalid.example" shares a label with the host but is no suffix of it, so it must not exempt
    // the host either.
    request.hosts_without_proxy = "example.com,invalid.example, *";
    ASSERT_TRUE(http.get(request)) << "\"*\" in a list is no wildcard";
    EXPECT_EQ(listed.body, "proxied http://orvanel.invalid/file");

    // A name covers its sub-domains; "*" alone covers every host.
    for (const char* exempt : {"example.com, orvanel.invalid", "example.com,.invalid", "*"}) {
        // The first list names the host itself after a comma and a space, the second covers it by
        // its ending, and the third is the lone star.
        Received direct;
        auto request = direct.request("http://orvanel.invalid/file");
        request.proxy = proxy.url("");
        request.hosts_without_proxy = exempt;
        const auto answer = http.get(request);
        ASSERT_FALSE(answer) << exempt << ": the name resolves nowhere without the proxy";
        EXPECT_EQ(answer.error().kind, HttpFailureKind::transfer) << answer.error().message;
    }
}

TEST(Http, ACallbackAnsweringFalseEndsTheExchange) {
    Server server;
    auto http = client();
    {
        Received got;
        auto request = got.request(server.url("/hello"));
        // Refuses the first header line, so no body may follow.
        request.on_header_line = [&](std::string_view) { return false; };
        const auto answer = http.get(request);
        ASSERT_FALSE(answer);
        EXPECT_EQ(answer.error().kind, HttpFailureKind::transfer);
        EXPECT_TRUE(got.body.empty());
    }
    {
        Received got;
        auto request = got.request(server.url("/big"));
        // Takes one piece and then refuses, so the record must stay shorter than the whole 300
        // KiB.
        request.on_body = [&](std::string_view data) {
            got.body.append(data);
            return false;
        };
        const auto answer = http.get(request);
        ASSERT_FALSE(answer);
        EXPECT_EQ(answer.error().kind, HttpFailureKind::transfer);
        EXPECT_LT(got.body.size(), big_body().size());
    }
    {
        Received got;
        auto request = got.request(server.url("/hello"));
        // An exception thrown in a callback must come out of get with its type kept, not turned
        // into a failure result.
        request.on_body = [](std::string_view) -> bool { throw std::runtime_error("thrown"); };
        EXPECT_THROW(http.get(request), std::runtime_error);
    }
}

TEST(Http, TicksComeWhileNothingArrivesAndCanEndTheExchange) {
    Server server;
    auto http = client();
    Received got;
    auto request = got.request(server.url("/held"));
    // The server sends its first piece and then holds: only a tick can end the exchange.
    request.on_tick = [&] {
        ++got.ticks;
        // True while no body has come, so early ticks are only counted; the first tick after
        // "first" has arrived ends the exchange.
        return got.body.empty();
    };
    const auto answer = http.get(request);
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().kind, HttpFailureKind::transfer);
    EXPECT_GE(got.ticks, 1);
    EXPECT_EQ(got.body, "first");
}

TEST(Http, ATransferThatStallsFails) {
    Server server;
    // No callback ends this exchange: after "first" nothing more arrives, and the limit of one
    // second has to end it.
    auto http = client({.stall_limit = std::chrono::seconds(1)});
    Received got;
    const auto answer = http.get(got.request(server.url("/held")));
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().kind, HttpFailureKind::transfer) << answer.error().message;
    EXPECT_EQ(got.body, "first");
}

TEST(Http, ABodyCutShortOfItsDeclaredLengthFails) {
    Server server;
    Received got;
    // The connection closes after five of the ten declared bytes. Those five have already reached
    // on_body, so they stay in the record although get fails.
    const auto answer = client().get(got.request(server.url("/cut")));
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().kind, HttpFailureKind::transfer) << answer.error().message;
    EXPECT_EQ(got.body, "first");
}

TEST(Http, ARefusedConnectionIsATransferFailure) {
    std::string url;
    {
        // A server that really ran supplies the port. Its address is taken before stop(), and by
        // the time of the request nothing listens there.
        Server gone;
        url = gone.url("/hello");
        gone.stop();
    }
    Received got;
    const auto answer = client().get(got.request(url));
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().kind, HttpFailureKind::transfer) << answer.error().message;
    EXPECT_FALSE(answer.error().message.empty());
}

}  // namespace
}  // namespace orvanel::system
