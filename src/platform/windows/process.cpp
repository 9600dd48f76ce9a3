#include "platform/process.h"

#include <array>
#include <atomic>
#include <future>
#include <mutex>

#include "platform/environment.h"
#include "platform/files.h"
#include "platform/windows/command_line.h"
#include "platform/windows/permissions.h"
#include "platform/windows/spawn.h"
#include "platform/windows/system_call.h"

namespace orva {

using namespace windows;

namespace {

constexpr std::array GIT_SH_PATHS = {
    R"(C:\Program Files\Git\bin\sh.exe)",
    R"(C:\Program Files\Git\usr\bin\sh.exe)",
    R"(C:\Program Files (x86)\Git\bin\sh.exe)",
};

constexpr DWORD pipe_capacity = 65536;

struct Pipe {
    NativeHandle reader;
    NativeHandle writer;
};

IoResult<Pipe> open_pipe() {
    HANDLE reader = nullptr;
    HANDLE writer = nullptr;
    TRY(check(::CreatePipe(&reader, &writer, nullptr, pipe_capacity)));
    return Pipe{*own(reader), *own(writer)};
}

/// A name that no other pipe of this machine has: one that somebody took first fails the creation.
std::wstring unique_pipe_name() {
    static std::atomic<std::uint64_t> made = 0;
    return widen(
        fmt::format(R"(\\.\pipe\orva-{}-{}-{})", ::GetCurrentProcessId(), ++made, ::GetTickCount64()));
}

IoResult<> read_to_end(NativeHandle pipe, OutputStream stream, const Process::OutputSink& sink) {
    if (!pipe) return {};
    std::array<char, pipe_capacity> buffer;
    DWORD got = 0;
    while (::ReadFile(raw(pipe), buffer.data(), buffer.size(), &got, nullptr)) {
        if (got > 0) sink(stream, {buffer.data(), got});
    }
    return check(::GetLastError() == ERROR_BROKEN_PIPE);
}

IoResult<std::optional<ExitStatus>> status_within(const Child& child, DWORD milliseconds) {
    const DWORD outcome = ::WaitForSingleObject(raw(child.process), milliseconds);
    if (outcome == WAIT_TIMEOUT) return std::nullopt;
    DWORD code = 0;
    TRY(check(outcome == WAIT_OBJECT_0 && ::GetExitCodeProcess(raw(child.process), &code)));
    return ExitStatus{.code = static_cast<int>(code)};
}

}  // namespace

struct Process::State {
    Child child;
    NativeHandle out;
    NativeHandle error;
};

/// A pipe of one instance, open to this user alone, whose other end is opened at once: nobody else can
/// come between. Our end is the server's, for overlapped I/O; the child's is an ordinary inheritable one.
IoResult<ChildPipe> open_child_pipe(PipeDirection direction) {
    const bool to_child = direction == PipeDirection::ToChild;
    const std::wstring name = unique_pipe_name();
    auto permissions = TRY(Permissions::of(Access::Private));
    auto ours = TRY(
        own(::CreateNamedPipeW(name.c_str(),
                               (to_child ? PIPE_ACCESS_OUTBOUND : PIPE_ACCESS_INBOUND) |
                                   FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
                               PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS,
                               1, pipe_capacity, pipe_capacity, 0, permissions.attributes())));
    SECURITY_ATTRIBUTES inheritable{.nLength = sizeof inheritable, .bInheritHandle = TRUE};
    auto theirs = TRY(own(::CreateFileW(name.c_str(), to_child ? GENERIC_READ : GENERIC_WRITE, 0,
                                        &inheritable, OPEN_EXISTING, 0, nullptr)));
    return ChildPipe{std::move(ours), std::move(theirs)};
}

Command system_shell_command(std::string line) {
    return {.program = command_interpreter(), .arguments = {"/C", std::move(line)}};
}

Path posix_shell() {
    for (const auto& folder : search_path()) {
        if (path_exists(folder / "sh.exe") || path_exists(folder / "sh")) return "sh";
    }
    for (const Path shell : GIT_SH_PATHS) {
        if (path_exists(shell)) return shell;
    }
    return "sh";
}

IoResult<OutputLog> OutputLog::open(const Path& path) {
    return OutputLog(TRY(open_path(path, append_only, OPEN_ALWAYS)));
}

Process::Process(std::unique_ptr<State> state) : state_(std::move(state)) {}
Process::Process(Process&&) noexcept = default;
Process& Process::operator=(Process&&) noexcept = default;
Process::~Process() = default;

IoResult<Process> Process::start(const Command& command) {
    auto out = TRY(open_pipe());
    auto error = TRY(open_pipe());
    auto child = TRY(spawn(command, out.writer, error.writer, CREATE_NO_WINDOW));
    return Process(std::make_unique<State>(std::move(child), std::move(out.reader), std::move(error.reader)));
}

IoResult<Process> Process::start_detached(const Command& command, const OutputLog& log) {
    auto child = TRY(spawn(command, log.handle(), log.handle(), DETACHED_PROCESS));
    return Process(std::make_unique<State>(std::move(child)));
}

ProcessId Process::id() const {
    return state_->child.id;
}

IoResult<> Process::drain(const OutputSink& sink) try {
    std::mutex mutex;
    const OutputSink in_turn = [&](OutputStream stream, std::string_view bytes) {
        const std::scoped_lock lock(mutex);
        sink(stream, bytes);
    };
    // One thread cannot wait for two pipes of this kind.
    auto error =
        std::async(std::launch::async, read_to_end, std::move(state_->error), OutputStream::Error, in_turn);
    TRY(read_to_end(std::move(state_->out), OutputStream::Out, in_turn));
    return error.get();
} catch (const std::system_error& no_thread) {
    return fail(IoError{.message = no_thread.what()});
}

IoResult<ExitStatus> Process::wait() const {
    return *TRY(status_within(state_->child, INFINITE));
}

IoResult<std::optional<ExitStatus>> Process::try_wait() const {
    return status_within(state_->child, 0);
}

void Process::kill_tree() const {
    ::TerminateJobObject(raw(state_->child.job), killed_exit_code);
}

}  // namespace orva
