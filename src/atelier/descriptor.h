// Owning a file descriptor, and the system's words for an error number.
#pragma once

#include <unistd.h>

#include <string>
#include <system_error>
#include <utility>

namespace orvanel::atelier {

inline std::string os_message(int error) {
    return std::system_category().message(error);
}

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

}  // namespace orvanel::atelier
