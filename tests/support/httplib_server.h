// A cpp-httplib server serving on a thread of its own from its construction to its destruction:
// the one start and stop of every server the tests and benchmarks build on the library.
#pragma once

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>

namespace orvanel::test {

class HttplibServer {
  public:
    // Adds the routes and settings. It runs before serving starts: the library's handler lists
    // must not change while it serves.
    using Setup = std::function<void(httplib::Server&)>;

    // Plain http on `host`, on `port` or, with 0, on a port the system picks.
    explicit HttplibServer(const Setup& setup, std::string host = "127.0.0.1", int port = 0)
        : server_(std::make_unique<httplib::Server>()), scheme_("http") {
        start(setup, std::move(host), port);
    }

#ifdef CPPHTTPLIB_OPENSSL_SUPPORT
    // https, likewise, with the certificate and private key of these PEM files.
    HttplibServer(const std::filesystem::path& certificate, const std::filesystem::path& key,
                  const Setup& setup, std::string host = "127.0.0.1", int port = 0)
        : server_(std::make_unique<httplib::SSLServer>(certificate.c_str(), key.c_str())),
          scheme_("https") {
        start(setup, std::move(host), port);
    }
#endif

    HttplibServer(const HttplibServer&) = delete;
    HttplibServer& operator=(const HttplibServer&) = delete;
    ~HttplibServer() {
        finish();
    }

    int port() const {
        return port_;
    }
    std::string url(std::string_view path) const {
        const std::string host = host_.find(':') == std::string::npos ? host_ : "[" + host_ + "]";
        return scheme_ + "://" + host + ":" + std::to_string(port_) + std::string(path);
    }

  private:
    void start(const Setup& setup, std::string host, int port) {
        host_ = std::move(host);
        setup(*server_);
        if (port == 0)
            port_ = server_->bind_to_any_port(host_);
        else if (server_->bind_to_port(host_, port))
            port_ = port;
        if (port_ <= 0)
            throw std::runtime_error("a test server cannot listen on " + host_ + " port " +
                                     std::to_string(port));
        // The socket listens from here on; connections wait until the loop accepts them.
        thread_ = std::thread([this] {
            server_->listen_after_bind();
            ended_ = true;
        });
        // The library ignores stop() until its accept loop runs and gives no signal for that
        // moment, so its state is polled. A loop that ended at once is a failed start; one that
        // neither runs nor ends could never be stopped, so the test program ends there.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!server_->is_running()) {
            if (ended_) {
                thread_.join();
                throw std::runtime_error("a test server on " + host_ + " did not start");
            }
            if (std::chrono::steady_clock::now() > deadline) {
                std::fputs("a test server did not start within 30 seconds\n", stderr);
                std::abort();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    void finish() {
        server_->stop();
        if (thread_.joinable())
            thread_.join();
    }

    std::unique_ptr<httplib::Server> server_;
    std::string scheme_;
    std::string host_;
    int port_ = 0;
    std::atomic<bool> ended_ = false;
    std::thread thread_;
};

}  // namespace orvanel::test
