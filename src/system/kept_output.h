// What the program runner keeps of one output stream of a program: what its callers read (the
// first line of a version probe, the last 2000 characters of an installer or converter) with a
// margin, never the whole stream, so a program that prints without end costs a few KiB.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace orvanel::system {

// The first bytes and the last bytes kept of a stream; what lies between is dropped.
inline constexpr std::size_t kKeptHead = 16 * 1024;
inline constexpr std::size_t kKeptTail = 16 * 1024;
// A run of ASCII white space longer than this keeps only its first bytes: the text around it
// then stays within the kept head and tail, however much white space a program writes, and
// trimming still sees the same first line and the same last 2000 characters.
inline constexpr std::size_t kKeptBlankRun = 4 * 1024;

class KeptOutput {
  public:
    void add(std::string_view bytes);

    // The stream as written when it fitted, otherwise its kept head followed by its kept tail
    // (the tail starts on a character boundary).
    std::string take() &&;

  private:
    void keep(std::string_view bytes);

    std::string head_;
    std::string tail_;
    std::size_t blank_run_ = 0;
};

}  // namespace orvanel::system
