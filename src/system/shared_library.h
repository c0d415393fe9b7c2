// A library of the system loaded while the program runs, for what only some jobs use: the
// program starts without it, and the first job that needs it loads it. It stays loaded until the
// process ends.
#pragma once

#include <expected>
#include <string>

namespace orvanel::system {

class SharedLibrary {
  public:
    // Loads the library `file` (a name the system's loader looks up, as "libcurl.so.4"), all of
    // its symbols resolved now. Fails with the loader's words.
    static std::expected<SharedLibrary, std::string> load(const std::string& file);

    // The address of the function or object `name`, or null when the library has none.
    void* symbol(const char* name) const;

  private:
    explicit SharedLibrary(void* handle) : handle_(handle) {}

    void* handle_;
};

}  // namespace orvanel::system
