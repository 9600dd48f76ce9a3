/*
 * Starts programs on a pool thread and gathers their output and exit status for tasks on the loop.
 * `start` makes a `Watch`, owned by both the handle and a detached thread. That thread drains the
 * pipes into `output_`, reaps the child, records `outcome_` under `mutex_` and then posts a notice
 * to the loop. `wait` sleeps until the notice or the deadline and takes what has been gathered.
 * `run_process` chains the two, and its local handle abandons the child when the wait is over or
 * cancelled.
 */
#include "async/child_process.h"

#include <mutex>
#include <system_error>
#include <thread>

#include "async/blocking.h"
#include "async/event_loop.h"
#include "async/notifier.h"

namespace orva {
namespace {

std::vector<std::intptr_t> raw_values(const std::vector<std::shared_ptr<const NativeHandle>>& handles) {
    std::vector<std::intptr_t> values;
    for (const auto& handle : handles) values.push_back(handle->get());
    return values;
}

}  // namespace

/// What a handle shares with the thread that watches its child.
class ChildProcess::Watch : public std::enable_shared_from_this<Watch> {
public:
    Watch(Process process, const ProcessOptions& options)
        : process_(std::move(process)),
          output_limit_(options.output_limit),
          when_abandoned_(options.when_abandoned) {}

    const Process& process() const { return process_; }

    /// The thread is not one of the pool's, since a loop waits for those and a child may outlive it.
    IoResult<> begin(const LoopHandle& loop) try {
        // The thread's own `self` keeps the process and the buffers alive after the handle is
        // gone.
        std::thread([self = shared_from_this(), loop] {
            self->watch();
            // Posted because `finished_` may be touched only on the loop's thread. `watch` has
            // recorded the outcome by then, so a woken waiter finds it.
            loop.post([self] { self->finished_.notify(); });
        }).detach();
        return {};
    } catch (const std::system_error& error) {
        // The child already runs, and without the thread nobody would drain or reap it, so it is
        // ended and reaped here.
        process_.kill_tree();
        std::ignore = process_.wait();
        return fail(IoError{.message = error.what()});
    }

    static Task<IoResult<ProcessOutput>> wait(std::shared_ptr<Watch> self, Deadline deadline) {
        // No notice is lost between the check and the sleep, as both run on the loop's thread,
        // where the notice has to run too. The wait's result is ignored: `take_output` goes by
        // `outcome_`, so a child that ends right at the deadline counts as finished.
        if (!self->has_finished()) co_await self->finished_.wait(deadline);
        co_return self->take_output();
    }

    std::string copy_of(OutputStream stream) {
        const std::scoped_lock lock(mutex_);
        return stream == OutputStream::Out ? output_.output : output_.error_output;
    }

    void abandon() {
        if (when_abandoned_ == WhenAbandoned::KillTree && !has_finished()) process_.kill_tree();
    }

private:
    void watch() {
        const auto drained = process_.drain([this](OutputStream stream, auto bytes) { keep(stream, bytes); });
        // After a failed drain nobody empties the pipes, so the child is killed rather than waited
        // for while it runs on.
        if (!drained) process_.kill_tree();
        const auto status = process_.wait();

        // Locked only now, since `wait` may block and the loop's thread needs the mutex for
        // `copy_of`.
        const std::scoped_lock lock(mutex_);
        outcome_ = drained ? status : fail(drained.error());
    }

    void keep(OutputStream stream, std::string_view bytes) {
        const std::scoped_lock lock(mutex_);
        const bool is_out = stream == OutputStream::Out;
        auto& kept = is_out ? output_.output : output_.error_output;
        // Never underflows, as `kept` cannot grow past the limit. With a limit of 10 and 8 bytes
        // kept, a chunk of 5 has room for 2: those are added and the stream is marked truncated. A
        // chunk that fits exactly leaves the mark unset.
        const auto room = output_limit_ - kept.size();
        kept += bytes.substr(0, room);
        if (bytes.size() > room) (is_out ? output_.output_truncated : output_.error_output_truncated) = true;
    }

    bool has_finished() {
        const std::scoped_lock lock(mutex_);
        return outcome_.has_value();
    }

    IoResult<ProcessOutput> take_output() {
        const std::scoped_lock lock(mutex_);
        // Moves the bytes out, so after a timeout the thread fills an empty `output_` and a later
        // wait gets only what came since.
        auto output = std::exchange(output_, {});
        output.timed_out = !outcome_;
        // No outcome yet gives code -1, while a recorded failure is returned as the error, without
        // the output.
        output.status = TRY(outcome_.value_or(ExitStatus{.code = -1}));
        return output;
    }

    Process process_;
    const std::size_t output_limit_;
    const WhenAbandoned when_abandoned_;
    Notifier finished_;  ///< The loop's alone.

    std::mutex mutex_;  ///< Guards the two members below.
    ProcessOutput output_;
    std::optional<IoResult<ExitStatus>> outcome_;
};

// The loop's handle is captured here because `EventLoop::current()` would throw on the pool's
// thread, where the job runs.
Task<IoResult<ChildProcess>> ChildProcess::start(ProcessOptions options) {
    // The job makes the whole handle, so that a child whose starter was cancelled is abandoned properly.
    return blocking(
        [options = std::move(options), loop = EventLoop::current().handle()]() -> IoResult<ChildProcess> {
            auto process = TRY(Process::start({.program = options.program,
                                               .arguments = options.arguments,
                                               .directory = options.directory,
                                               .environment = options.environment,
                                               .inherit_input = options.inherit_input,
                                               .ends_with_us = options.ends_with_us,
                                               .passed = raw_values(options.passed),
                                               .held_directory = options.held_directory}));
            auto watch = std::make_shared<Watch>(std::move(process), options);
            TRY(watch->begin(loop));
            return ChildProcess(std::move(watch));
        });
}

ChildProcess::ChildProcess(std::shared_ptr<Watch> watch) : watch_(std::move(watch)) {}

ChildProcess::ChildProcess(ChildProcess&&) noexcept = default;

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
    // The old child moves into `replaced`, whose destructor abandons it as if its handle had been
    // destroyed.
    const ChildProcess replaced(std::exchange(watch_, std::move(other.watch_)));
    return *this;
}

ChildProcess::~ChildProcess() {
    if (watch_) watch_->abandon();
}

ProcessId ChildProcess::id() const {
    return watch_->process().id();
}

std::optional<ExitStatus> ChildProcess::exit_status() const {
    // A failed query reads as an exit with code -1, so `running()` is then false.
    return watch_->process().try_wait().value_or(ExitStatus{.code = -1});
}

std::string ChildProcess::output(OutputStream stream) const {
    return watch_->copy_of(stream);
}

Task<IoResult<ProcessOutput>> ChildProcess::wait(Deadline deadline) {
    return Watch::wait(watch_, deadline);
}

void ChildProcess::kill_tree() {
    watch_->process().kill_tree();
}

Task<IoResult<ProcessOutput>> run_process(ProcessOptions options) {
    // Computed before `options` is moved from, so the time taken to start counts towards the
    // limit.
    const auto deadline = options.time_limit ? deadline_after(*options.time_limit) : never;
    auto child = CO_TRY(co_await ChildProcess::start(std::move(options)));
    co_return co_await child.wait(deadline);
}

Task<IoResult<ProcessOutput>> run_in_system_shell(std::string line, ProcessOptions options) {
    auto shell = system_shell_command(std::move(line));
    options.program = std::move(shell.program);
    options.arguments = std::move(shell.arguments);
    return run_process(std::move(options));
}

}  // namespace orva
