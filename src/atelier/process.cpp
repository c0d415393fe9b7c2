#include "atelier/process.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <future>
#include <memory>
#include <system_error>
#include <thread>
#include <utility>

#include "atelier/spawn_arguments.h"
#include "base/text.h"
#include "system/descriptor.h"
#include "system/os_error.h"

extern char** environ;

namespace orvanel::atelier {
namespace {

constexpr auto kPollInterval = std::chrono::milliseconds(50);
constexpr std::size_t kTailLength = 2000;

struct Pipe {
    system::Descriptor read;
    system::Descriptor write;
};

std::expected<Pipe, std::string> make_pipe() {
    // Close-on-exec, so no other child started meanwhile keeps our pipe open.
    std::array<int, 2> fds{};
    if (::pipe2(fds.data(), O_CLOEXEC) != 0)
        return std::unexpected(system::os_error_text(errno));
    Pipe p;
    p.read = system::Descriptor(fds[0]);
    p.write = system::Descriptor(fds[1]);
    return p;
}

// Reads `fd` to the end of the stream and decodes what arrived; a read error keeps what was
// read before it.
std::string read_to_end(int fd) {
    constexpr std::size_t kChunk = 65536;
    std::string bytes;
    while (true) {
        const std::size_t used = bytes.size();
        ssize_t n = 0;
        bytes.resize_and_overwrite(used + kChunk, [&](char* data, std::size_t) {
            n = ::read(fd, data + used, kChunk);
            return used + (n > 0 ? static_cast<std::size_t>(n) : 0);
        });
        if (n > 0 || (n < 0 && errno == EINTR))
            continue;
        break;
    }
    return repair_utf8(bytes);
}

// Starts a reader thread that owns `fd`. Readers need little stack, and a small one makes
// starting them cheaper for the many short runs (version probes).
std::future<std::string> start_reader(int fd) {
    constexpr std::size_t kReaderStack = 256 * 1024;
    auto task = std::make_unique<std::packaged_task<std::string()>>([fd] {
        std::string text = read_to_end(fd);
        ::close(fd);
        return text;
    });
    auto future = task->get_future();
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, kReaderStack);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_t thread{};
    const int error = ::pthread_create(
        &thread, &attributes,
        [](void* raw) -> void* {
            std::unique_ptr<std::packaged_task<std::string()>> owned(
                static_cast<std::packaged_task<std::string()>*>(raw));
            (*owned)();
            return nullptr;
        },
        task.get());
    pthread_attr_destroy(&attributes);
    if (error != 0)
        throw std::system_error(error, std::system_category(), "reader thread");
    task.release();  // the thread owns it now
    return future;
}

std::string take(std::future<std::string>& reader) {
    try {
        return reader.get();
    } catch (...) {
        return {};  // a reader that failed counts as empty text
    }
}

std::int32_t exit_code_of(int status) {
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return -1;
}

std::expected<pid_t, std::string> spawn(const std::string& program,
                                        const std::vector<std::string>& arguments, int out_fd,
                                        int err_fd) {
    std::vector<char*> argv = spawn_arguments(program, arguments);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out_fd, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err_fd, STDERR_FILENO);
    pid_t pid = 0;
    const int error = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0)
        return std::unexpected(system::os_error_text(error));
    return pid;
}

// Waits one polling step, waking early when the process ends, so a program that ends at once
// is noticed at once rather than up to a step late.
void wait_one_step(const system::Descriptor& pidfd) {
    if (pidfd.get() < 0) {
        std::this_thread::sleep_for(kPollInterval);
        return;
    }
    pollfd entry{pidfd.get(), POLLIN, 0};
    ::poll(&entry, 1, static_cast<int>(kPollInterval.count()));
}

void kill_and_reap(pid_t pid) {
    ::kill(pid, SIGKILL);  // may fail when it has just ended by itself
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

}  // namespace

RunResult run_program(const std::string& program, const std::vector<std::string>& arguments,
                      std::chrono::milliseconds timeout) {
    auto out_pipe = make_pipe();
    if (!out_pipe)
        return std::unexpected(out_pipe.error());
    auto err_pipe = make_pipe();
    if (!err_pipe)
        return std::unexpected(err_pipe.error());

    const auto pid = spawn(program, arguments, out_pipe->write.get(), err_pipe->write.get());
    if (!pid)
        return std::unexpected(pid.error());
    out_pipe->write.reset();
    err_pipe->write.reset();
    const system::Descriptor pidfd(static_cast<int>(
        ::syscall(SYS_pidfd_open, *pid, 0)));  // -1 on kernels without it: plain sleeps

    std::future<std::string> out_reader;
    std::future<std::string> err_reader;
    try {
        out_reader = start_reader(out_pipe->read.get());
        out_pipe->read.release();
        err_reader = start_reader(err_pipe->read.get());
        err_pipe->read.release();
    } catch (...) {
        kill_and_reap(*pid);
        throw;  // no reader thread: the job fails as a whole
    }

    const auto started = std::chrono::steady_clock::now();
    while (true) {
        int status = 0;
        const pid_t ended = ::waitpid(*pid, &status, WNOHANG);
        if (ended == *pid) {
            ProgramOutput output;
            output.exit_code = exit_code_of(status);
            output.standard_output = take(out_reader);
            output.standard_error = take(err_reader);
            return output;
        }
        if (ended < 0) {
            if (errno == EINTR)
                continue;
            return std::unexpected(system::os_error_text(errno));
        }
        if (std::chrono::steady_clock::now() - started > timeout) {
            // The readers end by themselves once the pipes close; what they read is dropped.
            kill_and_reap(*pid);
            return std::unexpected("timeout");
        }
        wait_one_step(pidfd);
    }
}

std::expected<void, std::string> run_tool(const std::string& program,
                                          const std::vector<std::string>& arguments,
                                          std::chrono::milliseconds timeout) {
    auto output = run_program(program, arguments, timeout);
    if (!output)
        return std::unexpected(output.error());
    if (output->exit_code != 0) {
        const bool stderr_blank = trim_unicode(output->standard_error).empty();
        return std::unexpected(
            output_tail(stderr_blank ? output->standard_output : output->standard_error));
    }
    return {};
}

std::string output_tail(std::string_view text) {
    return std::string(last_scalars(trim_unicode(text), kTailLength));
}

}  // namespace orvanel::atelier
