// The hand-written HTTP/1.1 server of the tests and benchmarks, on the loopback address and the
// system's own sockets: the Windows build has no HTTP library, and a handler can write bytes no
// library would send. Every connection gets one answer and is closed; each runs on a thread of
// its own, so a held answer blocks nothing else.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace orvanel::test {

struct LoopbackRequest {
    std::string target;                         // as in the request line
    std::map<std::string, std::string> fields;  // names in lower case
};

class LoopbackServer {
  public:
    // Writes bytes to the connection; false once the peer has gone.
    using Send = std::function<bool(std::string_view bytes)>;
    // Answers one request by writing a whole answer through `send`.
    using Handler = std::function<void(const LoopbackRequest&, const Send& send)>;

    // Serves `handler` on a port of its own until destroyed.
    explicit LoopbackServer(Handler handler);
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;
    ~LoopbackServer();

    int port() const { return port_; }
    std::string url(const std::string& path) const;

    // Stops accepting; connections still being answered finish. The port is free afterwards.
    void stop();

  private:
    void accept_loop();
    void answer(std::intptr_t connection);

    Handler handler_;
    std::intptr_t listener_ = -1;
    int port_ = 0;
    std::thread acceptor_;
    std::mutex mutex_;
    std::vector<std::thread> connections_;
};

// An answer with a status, fields ("Name: value" each) and a body whose length is given.
std::string http_answer(int status, const std::vector<std::string>& fields, std::string_view body);

}  // namespace orvanel::test
