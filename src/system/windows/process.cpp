// Starting programs on Windows: CreateProcessW with a command line each argument survives
// (the C runtime's parsing rules), a batch file through cmd.exe with its own quoting, and a job
// object per run so a time-out ends everything the program started.
#include <windows.h>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "system/kept_output.h"
#include "system/os_error.h"
#include "system/path_text.h"
#include "system/process.h"
#include "system/process_steps.h"
#include "system/windows/last_error.h"
#include "system/windows/wide_text.h"

namespace orvanel::system {
namespace {

void close_handle(HANDLE handle) {
    if (handle != INVALID_HANDLE_VALUE)
        ::CloseHandle(handle);
}

// Owns a kernel handle (the Windows counterpart of Descriptor).
class Handle {
  public:
    Handle() = default;
    explicit Handle(HANDLE handle) : handle_(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    Handle(Handle&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
    Handle& operator=(Handle&& other) noexcept {
        if (this != &other) {
            reset();
            handle_ = std::exchange(other.handle_, nullptr);
        }
        return *this;
    }
    ~Handle() { reset(); }
    HANDLE get() const { return handle_; }
    explicit operator bool() const { return handle_ != nullptr; }
    void reset() {
        if (handle_ != nullptr)
            close_handle(handle_);
        handle_ = nullptr;
    }

  private:
    HANDLE handle_ = nullptr;
};

std::unexpected<std::string> last_error() {
    return std::unexpected(last_windows_error_text());
}

// One argument as the C runtime's command-line parser reads it back: in double quotes when it is
// empty or holds a space, tab or quote; backslashes doubled only where a quote follows them.
void append_quoted(std::wstring& line, std::wstring_view argument) {
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring_view::npos) {
        line += argument;
        return;
    }
    line += L'"';
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"')
            line.append(backslashes * 2 + 1, L'\\');
        else
            line.append(backslashes, L'\\');
        backslashes = 0;
        line += c;
    }
    line.append(backslashes * 2, L'\\');
    line += L'"';
}

bool is_batch_file(const std::filesystem::path& program) {
    std::wstring extension = program.extension().wstring();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](wchar_t c) { return c >= L'A' && c <= L'Z' ? c + 32 : c; });
    return extension == L".cmd" || extension == L".bat";
}

// A batch file's arguments are read twice by cmd.exe: once on the command line and once where
// the batch file uses them (%*, %1), and then a third time by the program the batch file starts
// (the C runtime's rules). Each goes in double quotes, within which cmd gives no meaning to
// & | < > ( ) ^; a quote inside is doubled, which keeps cmd inside the quotes and gives the
// program a quote; backslashes before a quote are doubled for the C runtime. A % is written
// outside the quotes with a caret, "^%": cmd's variable expansion runs before carets are removed,
// and no variable name holds a caret, so nothing is expanded. A line break cannot pass through
// cmd at all.
std::expected<void, std::string> append_for_cmd(std::wstring& line, std::wstring_view argument) {
    line += L'"';
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\n' || c == L'\r' || c == L'\0')
            return std::unexpected(std::string("an argument of a batch file holds a line break"));
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        line.append(c == L'"' ? backslashes * 2 : backslashes, L'\\');
        backslashes = 0;
        if (c == L'"')
            line += L"\"\"";
        else if (c == L'%')
            line += L"\"^%\"";
        else
            line += c;
    }
    line.append(backslashes * 2, L'\\');
    line += L'"';
    return {};
}

std::filesystem::path system_folder_program(const wchar_t* name) {
    std::wstring folder(MAX_PATH, L'\0');
    const UINT length = ::GetSystemDirectoryW(folder.data(), MAX_PATH);
    folder.resize(length);
    return std::filesystem::path(folder) / name;
}

// The program file: a bare name is looked for in PATH's folders exactly as written (no
// extension is added, and neither the current folder nor the program's own is searched).
std::expected<std::filesystem::path, std::string> locate(const std::string& program,
                                                         bool search_path) {
    std::filesystem::path path = path_from_utf8(program);
    if (!search_path || path.has_parent_path() || path.has_root_name())
        return path;
    const wchar_t* list = ::_wgetenv(L"PATH");
    if (list != nullptr) {
        for (const auto& folder : split_path_list(utf8_from_wide(list))) {
            if (folder.empty())
                continue;
            std::error_code error;
            if (std::filesystem::is_regular_file(folder / path, error))
                return folder / path;
        }
    }
    return std::unexpected(os_error_text(ERROR_FILE_NOT_FOUND));
}

struct CommandLine {
    std::filesystem::path application;
    std::wstring line;
};

std::expected<CommandLine, std::string> command_line(const std::filesystem::path& program,
                                                     const std::vector<std::string>& arguments) {
    std::wstring line;
    if (!is_batch_file(program)) {
        append_quoted(line, program.wstring());
        for (const std::string& argument : arguments) {
            line += L' ';
            append_quoted(line, wide_from_utf8(argument));
        }
        return CommandLine{program, std::move(line)};
    }
    // /d: no AutoRun commands; /v:off: no delayed expansion, so '!' means nothing; /s /c: what
    // lies between the first and the last quote of the rest is the command.
    line = L"cmd.exe /d /v:off /s /c \"";
    if (const auto added = append_for_cmd(line, program.wstring()); !added)
        return std::unexpected(added.error());
    for (const std::string& argument : arguments) {
        line += L' ';
        if (const auto added = append_for_cmd(line, wide_from_utf8(argument)); !added)
            return std::unexpected(added.error());
    }
    line += L'"';
    return CommandLine{system_folder_program(L"cmd.exe"), std::move(line)};
}

// The command that starts `program` with `arguments`: its file found, then its line quoted.
std::expected<CommandLine, std::string> command_for(const std::string& program,
                                                    const std::vector<std::string>& arguments,
                                                    bool search_path) {
    const auto path = locate(program, search_path);
    if (!path)
        return std::unexpected(path.error());
    return command_line(*path, arguments);
}

struct Started {
    Handle process;
    Handle job;  // empty when the program shares this process's group
};

Handle null_device(DWORD access) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    return Handle(::CreateFileW(L"NUL", access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                OPEN_EXISTING, 0, nullptr));
}

// Only the handles handed to the child are inherited, however many other threads start
// programs at the same time.
std::expected<Started, std::string> spawn(const CommandLine& command, HANDLE output, HANDLE errors,
                                          ProcessGroup group) {
    const Handle input = null_device(GENERIC_READ);
    if (!input)
        return last_error();
    std::vector<HANDLE> inherited{input.get(), output, errors};
    std::sort(inherited.begin(), inherited.end());
    inherited.erase(std::unique(inherited.begin(), inherited.end()), inherited.end());

    SIZE_T size = 0;
    ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    std::vector<unsigned char> storage(size);
    auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage.data());
    if (!::InitializeProcThreadAttributeList(attributes, 1, 0, &size))
        return last_error();
    const std::unique_ptr<std::remove_pointer_t<LPPROC_THREAD_ATTRIBUTE_LIST>,
                          decltype(&::DeleteProcThreadAttributeList)>
        attribute_owner(attributes, &::DeleteProcThreadAttributeList);
    if (!::UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST,
                                     inherited.data(), inherited.size() * sizeof(HANDLE), nullptr,
                                     nullptr))
        return last_error();

    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof(startup);
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = input.get();
    startup.StartupInfo.hStdOutput = output;
    startup.StartupInfo.hStdError = errors;
    startup.lpAttributeList = attributes;

    Handle job;
    DWORD flags = EXTENDED_STARTUPINFO_PRESENT | CREATE_UNICODE_ENVIRONMENT | CREATE_NO_WINDOW;
    if (group == ProcessGroup::own) {
        job = Handle(::CreateJobObjectW(nullptr, nullptr));
        if (!job)
            return last_error();
        flags |= CREATE_SUSPENDED | CREATE_NEW_PROCESS_GROUP;
    }
    std::wstring line = command.line;
    PROCESS_INFORMATION info{};
    if (!::CreateProcessW(command.application.c_str(), line.data(), nullptr, nullptr, TRUE, flags,
                          nullptr, nullptr, &startup.StartupInfo, &info))
        return last_error();
    Handle process(info.hProcess);
    const Handle thread(info.hThread);
    if (job) {
        // Placed in the job before it runs a single instruction, so nothing it starts escapes.
        if (!::AssignProcessToJobObject(job.get(), process.get())) {
            const std::string text = last_windows_error_text();
            ::TerminateProcess(process.get(), 1);
            return std::unexpected(text);
        }
        ::ResumeThread(thread.get());
    }
    return Started{std::move(process), std::move(job)};
}

struct Pipe {
    Handle read;
    Handle write;
};

std::expected<Pipe, std::string> make_pipe() {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE read = nullptr;
    HANDLE write = nullptr;
    if (!::CreatePipe(&read, &write, &inherit, 0))
        return last_error();
    Pipe pipe{Handle(read), Handle(write)};
    ::SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0);
    return pipe;
}

// What a reader thread collects; shared, since a run that times out does not wait for it.
struct Collected {
    std::mutex lock;
    KeptOutput kept;
    bool done = false;
    std::condition_variable changed;
};

void read_to_end(Handle pipe, const std::shared_ptr<Collected>& collected) {
    std::string chunk(65536, '\0');
    DWORD got = 0;
    while (::ReadFile(pipe.get(), chunk.data(), static_cast<DWORD>(chunk.size()), &got, nullptr) &&
           got > 0) {
        const std::lock_guard hold(collected->lock);
        collected->kept.add(std::string_view(chunk.data(), got));
    }
    const std::lock_guard hold(collected->lock);
    collected->done = true;
    collected->changed.notify_all();
}

using run_steps::Clock;

// How long a wait may sleep before the deadline: one millisecond more, since the run is over
// time only once strictly more has passed.
DWORD wait_before(Clock::time_point deadline) {
    if (deadline == Clock::time_point::max())
        return INFINITE;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    return static_cast<DWORD>(std::clamp<long long>(left.count() + 1, 0, INFINITE - 1));
}

bool is_done(Collected& collected) {
    const std::lock_guard hold(collected.lock);
    return collected.done;
}

// Waits for a reader to reach the end of its pipe until the deadline.
void wait_for_reader(Collected& collected, Clock::time_point deadline) {
    std::unique_lock hold(collected.lock);
    if (deadline == Clock::time_point::max())
        collected.changed.wait(hold, [&] { return collected.done; });
    else
        collected.changed.wait_until(hold, deadline, [&] { return collected.done; });
}

std::string taken(Collected& collected) {
    const std::lock_guard hold(collected.lock);
    return std::move(collected.kept).take();
}

}  // namespace

namespace run_steps {

// The program with the readers of its two pipes, each on a thread of its own; what they
// collect is shared, since a run that times out does not wait for them.
struct Child {
    Started started;
    std::array<std::shared_ptr<Collected>, 2> collected{std::make_shared<Collected>(),
                                                        std::make_shared<Collected>()};
};

void ChildEnd::operator()(Child* child) const {
    delete child;
}

std::expected<ChildHandle, std::string> start(const std::string& program,
                                              const std::vector<std::string>& arguments,
                                              const RunOptions& options) {
    const auto command = command_for(program, arguments, options.search_path);
    if (!command)
        return std::unexpected(command.error());
    auto out_pipe = make_pipe();
    if (!out_pipe)
        return std::unexpected(out_pipe.error());
    auto err_pipe = make_pipe();
    if (!err_pipe)
        return std::unexpected(err_pipe.error());
    auto started = spawn(*command, out_pipe->write.get(), err_pipe->write.get(), options.group);
    if (!started)
        return std::unexpected(started.error());
    out_pipe->write.reset();
    err_pipe->write.reset();
    ChildHandle child(new Child{.started = std::move(*started)});
    std::thread(read_to_end, std::move(out_pipe->read), child->collected[0]).detach();
    std::thread(read_to_end, std::move(err_pipe->read), child->collected[1]).detach();
    return child;
}

bool happened(Child& child, Awaited what) {
    if (what == Awaited::output_end)
        return is_done(*child.collected[0]) && is_done(*child.collected[1]);
    return ::WaitForSingleObject(child.started.process.get(), 0) == WAIT_OBJECT_0;
}

std::expected<void, std::string> wait_a_while(Child& child, Awaited what,
                                              Clock::time_point deadline) {
    if (what == Awaited::program_end) {
        ::WaitForSingleObject(child.started.process.get(), wait_before(deadline));
        return {};
    }
    for (const auto& collected : child.collected) {
        if (!is_done(*collected)) {
            wait_for_reader(*collected, deadline);
            break;
        }
    }
    return {};
}

// Exit code 1, as a forced end is reported on this system.
bool kill_program(Child& child) {
    return ::TerminateProcess(child.started.process.get(), 1) != 0;
}

void kill_group(Child& child) {
    if (child.started.job)
        ::TerminateJobObject(child.started.job.get(), 1);
}

// No ended process waits here to be collected: closing the handles is all.
void collect_in_background(ChildHandle) {}

std::int32_t collect_end(Child& child) {
    ::WaitForSingleObject(child.started.process.get(), INFINITE);
    DWORD code = 0;
    ::GetExitCodeProcess(child.started.process.get(), &code);
    return static_cast<std::int32_t>(code);
}

std::array<std::string, 2> take_output(Child& child) {
    return {taken(*child.collected[0]), taken(*child.collected[1])};
}

}  // namespace run_steps

std::expected<void, std::string> start_process(const std::string& program,
                                               const std::vector<std::string>& arguments,
                                               const StartOptions& options) {
    const auto command = command_for(program, arguments, options.search_path);
    if (!command)
        return std::unexpected(command.error());
    Handle null_output;
    HANDLE output = ::GetStdHandle(STD_OUTPUT_HANDLE);
    HANDLE errors = ::GetStdHandle(STD_ERROR_HANDLE);
    if (!options.inherit_output) {
        null_output = null_device(GENERIC_WRITE);
        if (!null_output)
            return last_error();
        output = errors = null_output.get();
    }
    // A program that lives on its own is not held in a job: ending this one leaves it running.
    auto started = spawn(*command, output, errors, ProcessGroup::shared);
    if (!started)
        return std::unexpected(started.error());
    // Its end is told from a thread of its own, which waits on the process as long as it runs.
    if (options.on_exit) {
        std::thread([process = std::move(started->process), on_exit = options.on_exit] {
            ::WaitForSingleObject(process.get(), INFINITE);
            DWORD code = 0;
            ::GetExitCodeProcess(process.get(), &code);
            on_exit(static_cast<std::int32_t>(code));
        }).detach();
    }
    return {};
}

}  // namespace orvanel::system
