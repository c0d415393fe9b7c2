/*
 * Listens on a loopback TCP port, reads one request head per connection and lets a caller's
 * handler write the raw answer bytes. The constructor opens the listener and starts an accept
 * thread, which gives each connection a thread that reads, answers and closes. Stopping wakes and
 * joins the accept thread first, so by the time the destructor collects the connection threads no
 * new ones can appear. A small layer at the top hides the differences between Winsock and POSIX
 * sockets from the rest.
 */
#include "support/loopback_server.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <optional>
#include <stdexcept>

namespace orvanel::test {
namespace {

#ifdef _WIN32
using Socket = SOCKET;
constexpr Socket kNoSocket = INVALID_SOCKET;

void close_socket(Socket socket) {
    ::closesocket(socket);
}

// Winsock is started once for the whole test program and left running until it ends.
void start_sockets() {
    // The result of the one attempt is kept, so after a failed start every later call throws too.
    static const bool started = [] {
        WSADATA data{};
        return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    if (!started)
        throw std::runtime_error("Winsock did not start");
}
#else
using Socket = int;
constexpr Socket kNoSocket = -1;

void close_socket(Socket socket) {
    ::close(socket);
}

void start_sockets() {}
#endif

// Sockets stay out of the programs a test starts, and a peer that went away is a failed send,
// not a SIGPIPE that ends the test program.
#ifdef _WIN32
constexpr int kSocketFlags = 0;
constexpr int kSendFlags = 0;

Socket accept_connection(Socket listener) {
    return ::accept(listener, nullptr, nullptr);
}
#else
constexpr int kSocketFlags = SOCK_CLOEXEC;
constexpr int kSendFlags = MSG_NOSIGNAL;

Socket accept_connection(Socket listener) {
    return ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
}
#endif

// The class keeps sockets as std::intptr_t, so its header needs no system socket header; this
// turns them back.
Socket as_socket(std::intptr_t value) {
    return static_cast<Socket>(value);
}

std::string lower(std::string text) {
    // The unsigned char parameter matters: std::tolower is undefined for negative values other
    // than EOF, which a plain char above 127 can be.
    std::ranges::transform(text, text.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Reads the request head (up to the blank line) and takes it apart; nothing when the peer went.
std::optional<LoopbackRequest> read_request(Socket socket) {
    std::string head;
    char buffer[4096];
    // The whole head is searched after each read because the blank line may arrive split over two
    // of them.
    while (head.find("\r\n\r\n") == std::string::npos) {
        const int got = static_cast<int>(::recv(socket, buffer, sizeof buffer, 0));
        if (got <= 0)
            return std::nullopt;
        head.append(buffer, static_cast<std::size_t>(got));
    }
    LoopbackRequest request;
    const std::size_t line_end = head.find("\r\n");
    const std::string line = head.substr(0, line_end);
    const std::size_t first_space = line.find(' ');
    const std::size_t second_space = line.find(' ', first_space + 1);
    // For "GET /a?b=1 HTTP/1.1" the spaces are at 3 and 10, so this takes 6 characters from 4:
    // "/a?b=1".
    request.target = line.substr(first_space + 1, second_space - first_space - 1);
    for (std::size_t start = line_end + 2; start < head.size();) {
        const std::size_t end = head.find("\r\n", start);
        const std::string field = head.substr(start, end - start);
        start = end + 2;
        const std::size_t colon = field.find(':');
        if (colon == std::string::npos)
            continue;
        std::string value = field.substr(colon + 1);
        value.erase(0, value.find_first_not_of(' '));
        // A repeated field keeps its last value.
        request.fields[lower(field.substr(0, colon))] = value;
    }
    return request;
}

}  // namespace

LoopbackServer::LoopbackServer(Handler handler) : handler_(std::move(handler)) {
    start_sockets();
    const Socket listener = ::socket(AF_INET, SOCK_STREAM | kSocketFlags, IPPROTO_TCP);
    if (listener == kNoSocket)
        throw std::runtime_error("no socket");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose; getsockname below reads the choice back into the same
    // address.
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener, 16) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        // A constructor that throws gets no destructor call, so the listener is closed here.
        close_socket(listener);
        throw std::runtime_error("the loopback server could not listen");
    }
    listener_ = static_cast<std::intptr_t>(listener);
    port_ = ntohs(address.sin_port);
    // The socket listens from here on; connections wait until the loop accepts them.
    acceptor_ = std::thread([this] { accept_loop(); });
}

LoopbackServer::~LoopbackServer() {
    stop();
    std::vector<std::thread> connections;
    {
        const std::lock_guard lock(mutex_);
        connections.swap(connections_);
    }
    // Joined without the lock, this waits for every handler still running; a handler that never
    // returns blocks destruction.
    for (std::thread& connection : connections)
        connection.join();
}

std::string LoopbackServer::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

void LoopbackServer::stop() {
    // After the first stop the thread is no longer joinable, so the destructor's own call does
    // nothing.
    if (!acceptor_.joinable())
        return;
        // Shutting the socket down wakes the blocked accept on both systems.
#ifdef _WIN32
    close_socket(as_socket(listener_));
#else
    ::shutdown(as_socket(listener_), SHUT_RDWR);
#endif
    acceptor_.join();
#ifndef _WIN32
    // Closed only after the join, so the descriptor number cannot be reused while the accept loop
    // still holds it.
    close_socket(as_socket(listener_));
#endif
    // The accept loop reads this field without a lock, so it changes only once that thread has
    // ended.
    listener_ = -1;
}

void LoopbackServer::accept_loop() {
    for (;;) {
        const Socket connection = accept_connection(as_socket(listener_));
        if (connection == kNoSocket)
            return;
        const std::lock_guard lock(mutex_);
        // A finished thread stays in the list until the destructor joins it.
        connections_.emplace_back(
            [this, connection] { answer(static_cast<std::intptr_t>(connection)); });
    }
}

// Without a complete head the handler is not called and the connection is just closed. An
// exception leaving the handler would end the program, as this runs directly on a std::thread.
void LoopbackServer::answer(std::intptr_t value) {
    const Socket connection = as_socket(value);
    if (const auto request = read_request(connection)) {
        // Usable only while the handler runs, since the socket is closed right after it.
        const Send send = [connection](std::string_view bytes) {
            while (!bytes.empty()) {
                // The system may take fewer bytes than offered, so the loop goes on with the
                // remainder.
                const int sent = static_cast<int>(
                    ::send(connection, bytes.data(), static_cast<int>(bytes.size()), kSendFlags));
                if (sent <= 0)
                    return false;
                bytes.remove_prefix(static_cast<std::size_t>(sent));
            }
            return true;
        };
        handler_(*request, send);
    }
#ifdef _WIN32
    ::shutdown(connection, SD_SEND);
#else
    ::shutdown(connection, SHUT_WR);
#endif
    close_socket(connection);
}

std::string http_answer(int status, const std::vector<std::string>& fields, std::string_view body) {
    std::string answer = "HTTP/1.1 " + std::to_string(status) + " Answer\r\n";
    for (const std::string& field : fields)
        answer += field + "\r\n";
    // The length counts bytes, not characters.
    answer += "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
    answer += body;
    return answer;
}

}  // namespace orvanel::test
