// Owning a file descriptor: the one owner every module uses for them.
#pragma once

#include <unistd.h>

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

}  // namespace orvanel::system
