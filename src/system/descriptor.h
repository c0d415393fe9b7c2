// Owning an open file or folder of the system (a descriptor on POSIX, a HANDLE on Windows): the
// one owner every module uses for them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <utility>

namespace orvanel::system {

#ifdef _WIN32
using NativeHandle = void*;  // a HANDLE; an owner never holds INVALID_HANDLE_VALUE
inline const NativeHandle kNoHandle = nullptr;
#else
using NativeHandle = int;
inline constexpr NativeHandle kNoHandle = -1;
#endif

// Closes `handle`: 0, or -1 with the system's error (errno, GetLastError()) set.
int close_handle(NativeHandle handle);

// Closes its handle once, on every path out of the function that holds it.
class Descriptor {
  public:
    Descriptor() = default;
    explicit Descriptor(NativeHandle handle) : handle_(handle) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    Descriptor(Descriptor&& other) noexcept : handle_(other.release()) {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        if (this != &other) {
            reset();
            handle_ = other.release();
        }
        return *this;
    }
    ~Descriptor() { reset(); }

    NativeHandle get() const { return handle_; }
    bool valid() const { return handle_ != kNoHandle; }
    NativeHandle release() { return std::exchange(handle_, kNoHandle); }
    void reset() {
        if (valid())
            close_handle(handle_);
        handle_ = kNoHandle;
    }
    // Closes now, reporting what the system says (a delayed write error shows up here): 0, or
    // -1 with the system's error set.
    int close() { return close_handle(release()); }

  private:
    NativeHandle handle_ = kNoHandle;
};

// Writes all of `bytes` to `handle`, again after an interruption or a short write: 0, or the
// system's error code (errno, a Win32 error) of the write that failed.
int write_all(NativeHandle handle, std::string_view bytes);

// Reads `handle` to its end, or its first `limit` bytes, again after an interruption: the bytes,
// or the system's error code of the read that failed. `expected`, the size it likely has, is
// set aside at once, so that a large file is not held twice while its buffer grows.
std::expected<std::string, int> read_all(NativeHandle handle, std::size_t limit = SIZE_MAX,
                                         std::size_t expected = 0);

}  // namespace orvanel::system
