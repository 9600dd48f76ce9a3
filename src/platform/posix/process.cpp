#include "platform/process.h"

#include <array>
#include <mutex>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/posix/process_table.h"
#include "platform/posix/spawn.h"
#include "platform/posix/system_call.h"

namespace orva {

using namespace posix;

namespace {

/// How often `drain` looks whether the child has ended and left its pipes to descendants.
constexpr int reap_interval_ms = 200;

struct Pipe {
    NativeHandle reader;
    NativeHandle writer;
};

IoResult<Pipe> open_pipe() {
    std::array<int, 2> ends{};
    TRY(check(::pipe2(ends.data(), O_CLOEXEC)));
    return Pipe{NativeHandle(ends[0]), NativeHandle(ends[1])};
}

ExitStatus decode(int status) {
    if (WIFSIGNALED(status)) return {.code = 128 + WTERMSIG(status), .signal = WTERMSIG(status)};
    return {.code = WEXITSTATUS(status)};
}

/// Passes on what is ready in `pipe`, and closes it at its end.
IoResult<> read_ready(NativeHandle& pipe, OutputStream stream, const Process::OutputSink& sink) {
    std::array<char, 65536> buffer;
    const auto got = uninterrupted([&] { return ::read(descriptor(pipe), buffer.data(), buffer.size()); });
    TRY(check(got));
    if (got > 0) {
        sink(stream, {buffer.data(), static_cast<std::size_t>(got)});
    } else {
        pipe = {};
    }
    return {};
}

}  // namespace

struct Process::State {
    pid_t id = 0;
    NativeHandle out;
    NativeHandle error;
    /// Held while reaping and while killing, since reaping frees the id for another process.
    std::mutex mutex;
    std::optional<ExitStatus> status;

    ~State() {
        if (id != 0 && !status) ::waitpid(id, nullptr, WNOHANG);
    }
};

IoResult<ChildPipe> open_child_pipe(PipeDirection direction) {
    auto [reader, writer] = TRY(open_pipe());
    if (direction == PipeDirection::ToChild) return ChildPipe{std::move(writer), std::move(reader)};
    return ChildPipe{std::move(reader), std::move(writer)};
}

Command system_shell_command(std::string line) {
    return {.program = posix_shell(), .arguments = {"-c", std::move(line)}};
}

Path posix_shell() {
    return "sh";
}

IoResult<OutputLog> OutputLog::open(const Path& path) {
    auto file = TRY(open_file(path, O_WRONLY | O_CREAT));
    // Also drops O_NONBLOCK, which no program expects of its output.
    TRY(check(::fcntl(descriptor(file), F_SETFL, O_APPEND)));
    return OutputLog(std::move(file));
}

Process::Process(std::unique_ptr<State> state) : state_(std::move(state)) {}
Process::Process(Process&&) noexcept = default;
Process& Process::operator=(Process&&) noexcept = default;
Process::~Process() = default;

IoResult<Process> Process::start(const Command& command) {
    auto out = TRY(open_pipe());
    auto error = TRY(open_pipe());
    auto state = std::make_unique<State>();
    state->id = TRY(command.ends_with_us ? spawn_ending_with_us(command, out.writer, error.writer)
                                         : spawn(command, out.writer, error.writer));
    state->out = std::move(out.reader);
    state->error = std::move(error.reader);
    return Process(std::move(state));
}

IoResult<Process> Process::start_detached(const Command& command, const OutputLog& log) {
    auto state = std::make_unique<State>();
    state->id = TRY(spawn(command, log.handle(), log.handle()));
    return Process(std::move(state));
}

ProcessId Process::id() const {
    return static_cast<ProcessId>(state_->id);
}

IoResult<> Process::drain(const OutputSink& sink) {
    auto out = std::move(state_->out);
    auto error = std::move(state_->error);
    while (out || error) {
        const int patience = TRY(try_wait()) ? -1 : reap_interval_ms;
        // A closed pipe has the descriptor -1, which `poll` passes over.
        std::array<pollfd, 2> pipes{{{descriptor(out), POLLIN, 0}, {descriptor(error), POLLIN, 0}}};
        TRY(check(uninterrupted([&] { return ::poll(pipes.data(), pipes.size(), patience); })));
        if (pipes[0].revents != 0) TRY(read_ready(out, OutputStream::Out, sink));
        if (pipes[1].revents != 0) TRY(read_ready(error, OutputStream::Error, sink));
    }
    return {};
}

IoResult<ExitStatus> Process::wait() const {
    for (;;) {
        if (const auto status = TRY(try_wait())) return *status;
        // Only sleeps: the reaping, and the report of a failure, are left to `try_wait` and its lock.
        siginfo_t ignored{};
        ::waitid(P_PID, id(), &ignored, WEXITED | WNOWAIT);
    }
}

IoResult<std::optional<ExitStatus>> Process::try_wait() const {
    const std::scoped_lock lock(state_->mutex);
    if (!state_->status) {
        int status = 0;
        const pid_t reaped = ::waitpid(state_->id, &status, WNOHANG);
        TRY(check(reaped));
        if (reaped != 0) state_->status = decode(status);
    }
    return state_->status;
}

void Process::kill_tree() const {
    const std::scoped_lock lock(state_->mutex);
    // An id is not given out again while its session has members, so a new owner means there are none.
    const bool recycled = state_->status && process_exists(id());
    if (!recycled) kill_family(state_->id);
}

}  // namespace orva
