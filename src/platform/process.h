#pragma once

// Starting, inspecting and ending processes. Every call may block and may be made from any thread;
// coroutines run programs through "async/child_process.h".

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/confined_folder.h"
#include "platform/io_error.h"
#include "platform/native_handle.h"
#include "platform/path.h"

namespace orva {

using ProcessId = std::uint32_t;

/// What to start. No shell reads it: each argument reaches the program as it stands, and one that cannot
/// (a NUL; a line break to a batch file) fails the start with `InvalidInput`.
struct Command {
    Path program;  ///< A name without a folder is looked up in "PATH".
    std::vector<std::string> arguments;
    Path directory;                                  ///< When empty, the current folder.
    std::map<std::string, std::string> environment;  ///< Set on top of our own variables.
    bool inherit_input = false;                      ///< Otherwise standard input is empty.
    /// The child, though not its descendants, is ended by force when this process ends, however it ends.
    bool ends_with_us = false;
    /// Handles that the child gets besides its standard streams, kept and closed by the caller: on POSIX as
    /// the descriptors 3, 4 and so on, in this order; on Windows with their own values, and so they must be
    /// inheritable, as `open_child_pipe` makes the child's end.
    std::vector<std::intptr_t> passed = {};
    /// The folder that `directory` named when it was reached, held open: the child starts in this very
    /// folder, whatever has been renamed since. Windows starts a child in a folder by its name alone; there,
    /// holding the folder keeps `directory` leading to it while the child starts.
    std::optional<ConfinedFolder> held_directory = {};
};

/// One pipe between this process and a child: our end is inherited by no child, theirs only by one whose
/// `Command::passed` names it. On Windows our end is open for overlapped I/O.
struct ChildPipe {
    NativeHandle ours;
    NativeHandle theirs;
};

enum class PipeDirection { ToChild, FromChild };

IoResult<ChildPipe> open_child_pipe(PipeDirection direction);

/// Runs `line` in the system's shell: `sh -c`, or `cmd /C` on Windows.
Command system_shell_command(std::string line);

/// The program that is a POSIX shell: "sh", or on Windows that of Git when "PATH" has none.
Path posix_shell();

struct ExitStatus {
    int code = 0;    ///< 128 plus the signal's number when a signal ended the process, as in a shell.
    int signal = 0;  ///< That signal; 0 after an ordinary exit, and always on Windows.

    bool success() const { return code == 0; }

    /// "exit code: 3" or "signal: 9".
    std::string text() const {
        return signal == 0 ? fmt::format("exit code: {}", code) : fmt::format("signal: {}", signal);
    }
};

enum class OutputStream { Out, Error };

/// A file that a detached process appends its output to. It can be read meanwhile.
class OutputLog {
public:
    /// Creates the file when it is missing.
    static IoResult<OutputLog> open(const Path& path);

    const NativeHandle& handle() const { return handle_; }

private:
    explicit OutputLog(NativeHandle handle) : handle_(std::move(handle)) {}

    NativeHandle handle_;
};

/// A child of this process. It is the root of a tree of its own, has no window, and inherits its three
/// standard streams and no other descriptor. Whichever call sees that it has ended reaps it. Destroying
/// the object leaves a running child alone.
class Process {
public:
    using OutputSink = std::function<void(OutputStream, std::string_view bytes)>;

    /// Starts a child whose outputs are pipes, which `drain` must empty.
    static IoResult<Process> start(const Command& command);

    /// Starts a child without a console, meant to outlive this process.
    static IoResult<Process> start_detached(const Command& command, const OutputLog& log);

    Process(Process&&) noexcept;
    Process& operator=(Process&&) noexcept;
    ~Process();

    ProcessId id() const;

    /// Reads both pipes until all their writers have closed them, which descendants of the child may do
    /// long after it has ended. Calls of `sink` never overlap. To be called once.
    IoResult<> drain(const OutputSink& sink);

    /// Waits until the child has ended. May be called again, and while another thread is in `drain`.
    IoResult<ExitStatus> wait() const;

    /// Nothing while the child runs.
    IoResult<std::optional<ExitStatus>> try_wait() const;

    /// Ends the child and its descendants by force, without waiting for them; also when the child itself
    /// has ended already. May be called while other threads are in `drain` or `wait`.
    void kill_tree() const;

private:
    struct State;
    explicit Process(std::unique_ptr<State> state);

    std::unique_ptr<State> state_;
};

struct ProcessInfo {
    std::string name;          ///< The file name of its executable.
    Path executable;           ///< Empty when the system does not tell.
    std::string command_line;  ///< Program and arguments, blanks between; may be empty likewise.
    /// When it started, in a measure that no step of the clock moves, and so the same at every query: clock
    /// ticks since the machine started on Linux, seconds since the Unix epoch on Windows.
    std::uint64_t start_time = 0;
};

ProcessId current_process_id();

/// False for a process that has ended but was not yet reaped, and for a number that is no valid id.
bool process_exists(ProcessId id);

/// Nothing unless `process_exists(id)`.
std::optional<ProcessInfo> process_info(ProcessId id);

/// Whether `time` may be when `process` started, in the measure that earlier builds gave: on Linux the
/// seconds since the Unix epoch, worked out from a boot time that the clock moves with every step, so that
/// it is compared loosely, within a year; never on Windows, whose measure has not changed.
bool is_earlier_start_time(const ProcessInfo& process, std::uint64_t time);

/// Ends one process by force, without waiting for it. 0 and numbers that are no valid id are refused.
IoResult<> kill_process(ProcessId id);

/// `kill_process` for a process, which cannot be this one, and all its descendants.
IoResult<> kill_process_tree(ProcessId id);

}  // namespace orva
