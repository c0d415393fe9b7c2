// The program runner's steps on POSIX systems: posix_spawn, and a poll over the child's two
// output pipes and a pidfd, so a run needs no thread besides the caller's.
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <csignal>
#include <memory>
#include <string_view>

#include "system/descriptor.h"
#include "system/environment.h"
#include "system/kept_output.h"
#include "system/os_error.h"
#include "system/process.h"
#include "system/process_steps.h"

namespace orvanel::system {
namespace {

using run_steps::Clock;

// Without a pidfd (kernels before 5.3) the loop looks for the program's end this often.
constexpr auto kEndCheckInterval = std::chrono::milliseconds(50);

struct Pipe {
    Descriptor read;
    Descriptor write;
};

std::expected<Pipe, std::string> make_pipe() {
    // Close-on-exec, so no other child started meanwhile keeps our pipe open.
    std::array<int, 2> fds{};
    if (::pipe2(fds.data(), O_CLOEXEC) != 0)
        return std::unexpected(os_error_text(errno));
    return Pipe{Descriptor(fds[0]), Descriptor(fds[1])};
}

// Where the child's standard output and error go: a descriptor of ours, the null device (-1),
// or this process's own (kInherit).
constexpr int kNullDevice = -1;
constexpr int kInherit = -2;

struct SpawnRequest {
    const std::string& program;
    const std::vector<std::string>& arguments;
    bool search_path = false;
    ProcessGroup group = ProcessGroup::own;
    int output = kNullDevice;
    int errors = kNullDevice;
};

class SpawnActions {
  public:
    SpawnActions() { posix_spawn_file_actions_init(&actions_); }
    ~SpawnActions() { posix_spawn_file_actions_destroy(&actions_); }
    SpawnActions(const SpawnActions&) = delete;
    SpawnActions& operator=(const SpawnActions&) = delete;

    void route(int target, int source) {
        if (source == kNullDevice)
            posix_spawn_file_actions_addopen(&actions_, target, "/dev/null", O_WRONLY, 0);
        else if (source != kInherit)
            posix_spawn_file_actions_adddup2(&actions_, source, target);
    }
    posix_spawn_file_actions_t* get() { return &actions_; }

  private:
    posix_spawn_file_actions_t actions_;
};

class SpawnAttributes {
  public:
    explicit SpawnAttributes(ProcessGroup group) {
        posix_spawnattr_init(&attributes_);
        // The child starts with no signal blocked and SIGPIPE at its default, whatever the
        // starting thread had: programs expect a fresh signal state.
        short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
        sigset_t none;
        sigemptyset(&none);
        posix_spawnattr_setsigmask(&attributes_, &none);
        sigset_t defaults;
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGPIPE);
        posix_spawnattr_setsigdefault(&attributes_, &defaults);
        if (group == ProcessGroup::own) {
            flags |= POSIX_SPAWN_SETPGROUP;
            posix_spawnattr_setpgroup(&attributes_, 0);
        }
        posix_spawnattr_setflags(&attributes_, flags);
    }
    ~SpawnAttributes() { posix_spawnattr_destroy(&attributes_); }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;
    const posix_spawnattr_t* get() const { return &attributes_; }

  private:
    posix_spawnattr_t attributes_;
};

// The null-terminated list of `texts` that posix_spawn takes, pointing into them.
std::vector<char*> spawn_list(const std::vector<std::string>& texts, const std::string* first) {
    std::vector<char*> list;
    list.reserve(texts.size() + 2);
    if (first != nullptr)
        list.push_back(const_cast<char*>(first->c_str()));
    for (const auto& text : texts)
        list.push_back(const_cast<char*>(text.c_str()));
    list.push_back(nullptr);
    return list;
}

std::expected<pid_t, std::string> spawn(const SpawnRequest& request) {
    std::vector<char*> argv = spawn_list(request.arguments, &request.program);
    // The program gets the user's environment, not what this process set for itself alone.
    const std::vector<std::string> environment = environment_for_programs();
    std::vector<char*> envp = spawn_list(environment, nullptr);

    SpawnActions actions;
    posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    actions.route(STDOUT_FILENO, request.output);
    actions.route(STDERR_FILENO, request.errors);
    // Nothing of this process beyond the three streams reaches the program, whether or not the
    // library that opened it asked for close-on-exec.
    posix_spawn_file_actions_addclosefrom_np(actions.get(), STDERR_FILENO + 1);
    const SpawnAttributes attributes(request.group);
    pid_t pid = 0;
    // glibc reports a program that cannot be executed as an error number here, not as a child
    // that exits 127.
    const int error = request.search_path
                          ? ::posix_spawnp(&pid, request.program.c_str(), actions.get(),
                                           attributes.get(), argv.data(), envp.data())
                          : ::posix_spawn(&pid, request.program.c_str(), actions.get(),
                                          attributes.get(), argv.data(), envp.data());
    if (error != 0)
        return std::unexpected(os_error_text(error));
    return pid;
}

std::int32_t exit_code_of(int status) {
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return -1;
}

int reap(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

// Collects the end of `pid` on a small thread of its own, which sleeps in waitpid all the time
// the program runs (hours, for a program the user opened), then tells `on_exit` when set.
void reap_in_background(pid_t pid, std::function<void(std::int32_t)> on_exit = {}) {
    struct Reaping {
        pid_t pid;
        std::function<void(std::int32_t)> on_exit;
    };
    constexpr std::size_t kReaperStack = 64 * 1024;
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, kReaperStack);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_t thread{};
    auto reaping = std::make_unique<Reaping>(Reaping{pid, std::move(on_exit)});
    const int error = ::pthread_create(
        &thread, &attributes,
        [](void* raw) -> void* {
            const std::unique_ptr<Reaping> reaping(static_cast<Reaping*>(raw));
            const int status = reap(reaping->pid);
            if (reaping->on_exit)
                reaping->on_exit(exit_code_of(status));
            return nullptr;
        },
        reaping.get());
    pthread_attr_destroy(&attributes);
    // With no thread to spare the program runs all the same, and stays a zombie after its end;
    // nobody learns of that end.
    if (error == 0)
        (void)reaping.release();
}

// True once `pid` has ended; it stays unreaped, so its number (and its group's) stays ours.
bool has_ended(pid_t pid) {
    siginfo_t info{};
    return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == pid;
}

// How long poll may sleep before the deadline; -1 is as long as it takes.
int poll_wait(Clock::time_point deadline, Clock::time_point now) {
    if (deadline == Clock::time_point::max())
        return -1;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
    return static_cast<int>(std::clamp<long long>(left, 0, INT_MAX));
}

// One output pipe of the child and what the runner keeps of it.
struct Stream {
    Descriptor pipe;
    KeptOutput kept;

    bool open() const { return pipe.get() >= 0; }
};

// Reads what one pipe holds into what is kept of it; at its end (or a read error) the pipe is
// closed.
void read_step(Stream& stream, std::vector<char>& buffer) {
    const ssize_t n = ::read(stream.pipe.get(), buffer.data(), buffer.size());
    if (n > 0)
        stream.kept.add(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
    else if (n == 0 || (errno != EINTR && errno != EAGAIN))
        stream.pipe.reset();
}

}  // namespace

namespace run_steps {

// A started program as the run sees it: plain data that only the steps below change.
struct Child {
    pid_t pid = 0;
    Descriptor pidfd;               // -1 on kernels without pidfds
    std::array<Stream, 2> streams;  // standard output, standard error
    bool ended = false;             // the program itself has ended (it is not reaped yet)
    std::vector<char> buffer = std::vector<char>(64 * 1024);
};

void ChildEnd::operator()(Child* child) const {
    delete child;
}

std::expected<ChildHandle, std::string> start(const std::string& program,
                                              const std::vector<std::string>& arguments,
                                              const RunOptions& options) {
    auto out_pipe = make_pipe();
    if (!out_pipe)
        return std::unexpected(out_pipe.error());
    auto err_pipe = make_pipe();
    if (!err_pipe)
        return std::unexpected(err_pipe.error());
    const auto pid = spawn({.program = program,
                            .arguments = arguments,
                            .search_path = options.search_path,
                            .group = options.group,
                            .output = out_pipe->write.get(),
                            .errors = err_pipe->write.get()});
    if (!pid)
        return std::unexpected(pid.error());
    ChildHandle child(new Child);
    child->pid = *pid;
    child->pidfd = Descriptor(static_cast<int>(::syscall(SYS_pidfd_open, *pid, 0)));
    child->streams[0].pipe = std::move(out_pipe->read);
    child->streams[1].pipe = std::move(err_pipe->read);
    return child;
}

bool happened(Child& child, Awaited what) {
    if (what == Awaited::output_end)
        return !child.streams[0].open() && !child.streams[1].open();
    if (!child.ended && child.pidfd.get() < 0)
        child.ended = has_ended(child.pid);
    return child.ended;
}

// One poll for whatever happens next (output, the program's end, the deadline), each event
// handed to its step; output is read whatever the run waits for, so the program never blocks
// on a full pipe.
std::expected<void, std::string> wait_a_while(Child& child, Awaited, Clock::time_point deadline) {
    const bool watch_end = !child.ended && child.pidfd.get() >= 0;
    int wait = poll_wait(deadline, Clock::now());
    if (!child.ended && !watch_end) {
        const int step = static_cast<int>(kEndCheckInterval.count());
        wait = wait < 0 ? step : std::min(wait, step);
    }
    std::array<pollfd, 3> watched{};
    std::array<Stream*, 3> owners{};
    nfds_t count = 0;
    for (Stream& stream : child.streams) {
        if (stream.open()) {
            owners[count] = &stream;
            watched[count++] = {stream.pipe.get(), POLLIN, 0};
        }
    }
    if (watch_end)
        watched[count++] = {child.pidfd.get(), POLLIN, 0};
    if (::poll(watched.data(), count, wait) < 0) {
        if (errno != EINTR)
            return std::unexpected(os_error_text(errno));
        return {};
    }
    for (nfds_t i = 0; i < count; ++i) {
        if (watched[i].revents == 0)
            continue;
        if (owners[i] != nullptr)
            read_step(*owners[i], child.buffer);
        else
            child.ended = true;
    }
    return {};
}

bool kill_program(Child& child) {
    return ::kill(child.pid, SIGKILL) == 0;
}

void kill_group(Child& child) {
    ::killpg(child.pid, SIGKILL);
}

void collect_in_background(ChildHandle child) {
    reap_in_background(child->pid);
}

std::int32_t collect_end(Child& child) {
    return exit_code_of(reap(child.pid));
}

std::array<std::string, 2> take_output(Child& child) {
    return {std::move(child.streams[0].kept).take(), std::move(child.streams[1].kept).take()};
}

}  // namespace run_steps

std::expected<void, std::string> start_process(const std::string& program,
                                               const std::vector<std::string>& arguments,
                                               const StartOptions& options) {
    const int output = options.inherit_output ? kInherit : kNullDevice;
    const auto pid = spawn({.program = program,
                            .arguments = arguments,
                            .search_path = options.search_path,
                            .group = options.group,
                            .output = output,
                            .errors = output});
    if (!pid)
        return std::unexpected(pid.error());
    reap_in_background(*pid, options.on_exit);
    return {};
}

}  // namespace orvanel::system
