// A TCP socket on the loopback address with a port the kernel picks: the download benchmark's
// listener, one that never answers, and the way to find a port nobody listens on.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "system/descriptor.h"

namespace orvanel::test {

class LoopbackSocket {
  public:
    // Bound to 127.0.0.1 on a free port, and listening with `backlog` when one is given (the
    // kernel then completes that many connections before anyone accepts them).
    explicit LoopbackSocket(std::optional<int> backlog) {
        socket_ = system::Descriptor(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        const int fd = socket_.get();
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            (backlog && ::listen(fd, *backlog) != 0) ||
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            std::abort();
        port_ = ntohs(address.sin_port);
    }

    int descriptor() const { return socket_.get(); }
    int port() const { return port_; }
    std::string url(std::string_view path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
    }

  private:
    system::Descriptor socket_;
    int port_ = 0;
};

// A loopback port that nothing listens on once this returns: connecting to it is refused.
inline int closed_loopback_port() {
    return LoopbackSocket(std::nullopt).port();
}

}  // namespace orvanel::test
