#include "atelier/launch.h"

#include "atelier/spawn_arguments.h"
#include "system/descriptor.h"
#include "system/os_error.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <thread>

extern char** environ;

namespace orvanel::atelier {
namespace {

// Waits for the program's end on a thread of its own; the thread sleeps in waitpid all the time
// the program runs, which may be hours.
void reap_later(pid_t pid) {
    std::thread([pid] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}

}  // namespace

std::expected<void, std::string> launch_program(const std::string& program,
                                                const std::vector<std::string>& arguments) {
    std::vector<char*> argv = spawn_arguments(program, arguments);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    // posix_spawnp reports a program that cannot be executed as an error number, not as a child
    // that exits 127.
    const int error =
        ::posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0)
        return std::unexpected(system::os_error_text(error));
    try {
        reap_later(pid);
    } catch (const std::system_error&) {
        // No thread to spare: the program runs all the same, and stays a zombie after its end.
    }
    return {};
}

}  // namespace orvanel::atelier
