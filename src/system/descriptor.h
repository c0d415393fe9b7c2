// Owning a file descriptor: the one owner every module uses for them.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <utility>

namespace orvanel::system {

// Closes its descriptor once, on every path out of the function that holds it.
class Descriptor {
  public:
    Descriptor() = default;
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    Descriptor(Descriptor&& other) noexcept : fd_(other.release()) {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        if (this != &other) {
            reset();
            fd_ = other.release();
        }
        return *this;
    }
    ~Descriptor() { reset(); }

    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }
    void reset() {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }
    // Closes now, reporting what close says (a delayed write error shows up here).
    int close() { return ::close(release()); }

  private:
    int fd_ = -1;
};

// Writes all of `bytes` to `fd`, again after an interruption or a short write: 0, or the errno
// value of the write that failed.
inline int write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            return errno;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return 0;
}

// Reads `fd` to its end, or its first `limit` bytes, again after an interruption: the bytes, or
// the errno value of the read that failed.
inline std::expected<std::string, int> read_all(int fd, std::size_t limit = SIZE_MAX) {
    std::string bytes;
    std::array<char, 65536> buffer{};
    while (bytes.size() < limit) {
        const ssize_t got =
            ::read(fd, buffer.data(), std::min(buffer.size(), limit - bytes.size()));
        if (got == 0)
            return bytes;
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return std::unexpected(errno);
        bytes.append(buffer.data(), static_cast<std::size_t>(got));
    }
    return bytes;
}

}  // namespace orvanel::system
