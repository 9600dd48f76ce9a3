#pragma once

// Running other programs from the event loop. Everything here is used on the loop's thread. Each child is
// watched by a thread of its own, which empties its pipes and reaps it whether or not anybody still waits.
// Only a kill holds the loop up, while it reads the process table, so that it is done when the call is.

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "async/task.h"
#include "platform/process.h"

namespace orva {

/// What becomes of a child when its time is up, its waiter is cancelled or its handle is destroyed.
enum class WhenAbandoned { KillTree, LeaveRunning };

/// The first six members are those of `Command`.
struct ProcessOptions {
    Path program;
    std::vector<std::string> arguments;
    Path directory;
    std::map<std::string, std::string> environment;
    bool inherit_input = false;
    bool ends_with_us = false;
    /// `Command::passed`, closed with the last copy of these options once the child has them.
    std::vector<std::shared_ptr<const NativeHandle>> passed = {};
    /// `Command::held_directory`, let go of with the last copy of these options once the child has started.
    std::optional<ConfinedFolder> held_directory = {};
    /// For `run_process`. Without one, the wait is as long as it takes.
    std::optional<Duration> time_limit;
    /// The bytes kept of each stream, from its start. The rest is read and dropped.
    std::size_t output_limit = std::size_t{1} << 20;
    WhenAbandoned when_abandoned = WhenAbandoned::KillTree;
};

struct ProcessOutput {
    ExitStatus status;   ///< A failure (code -1) when `timed_out`.
    std::string output;  ///< Raw bytes: not checked to be UTF-8.
    std::string error_output;
    bool output_truncated = false;
    bool error_output_truncated = false;
    bool timed_out = false;  ///< The outputs then hold what had arrived.

    bool truncated() const { return output_truncated || error_output_truncated; }
};

/// Runs a program until it has ended and both its outputs are closed, or until the time limit. Fails only
/// when the program cannot be started or watched.
///
///     auto found = co_await run_process({.program = "rg", .arguments = {"--", text}, .time_limit = 30s});
Task<IoResult<ProcessOutput>> run_process(ProcessOptions options);

/// `run_process` of `line` in the system's shell, which takes the place of `program` and `arguments`.
Task<IoResult<ProcessOutput>> run_in_system_shell(std::string line, ProcessOptions options = {});

/// A long-lived child. Destroying the handle does what `when_abandoned` says.
class ChildProcess {
public:
    static Task<IoResult<ChildProcess>> start(ProcessOptions options);

    ChildProcess(ChildProcess&&) noexcept;
    ChildProcess& operator=(ChildProcess&&) noexcept;
    ~ChildProcess();

    ProcessId id() const;

    /// Nothing while the child itself runs, whatever its descendants do.
    std::optional<ExitStatus> exit_status() const;
    bool running() const { return !exit_status(); }

    /// What it has printed so far on that stream, up to `output_limit`.
    std::string output(OutputStream stream) const;

    /// Waits until the child has ended and both its outputs are closed, or until `deadline`, and hands the
    /// outputs over. Neither the deadline nor a cancellation touches the child.
    Task<IoResult<ProcessOutput>> wait(Deadline deadline = never);

    /// Ends the child and its descendants by force, without waiting for them.
    void kill_tree();

private:
    class Watch;
    explicit ChildProcess(std::shared_ptr<Watch> watch);

    std::shared_ptr<Watch> watch_;
};

}  // namespace orva
