#include "shell/main_thread.h"

#include <thread>

namespace orvanel::shell {
namespace {

// Static initialisation runs on the thread that starts the program, before any other exists.
const std::thread::id main_thread_id = std::this_thread::get_id();

}  // namespace

bool on_main_thread() {
    return std::this_thread::get_id() == main_thread_id;
}

}  // namespace orvanel::shell
