#include "workspace/terminal.h"

#include "async/blocking.h"
#include "async/child_process.h"
#include "platform/files.h"
#include "support/text.h"
#include "workspace/sandbox.h"

namespace orva {
namespace {

using enum WorkspaceError::Kind;

/// The folder `cwd` of the workspace, by its name and held.
struct WorkingFolder {
    Path name;
    ConfinedFolder held;
};

WorkspaceResult<WorkingFolder> working_folder(const std::string& cwd) {
    const auto not_found = [&] {
        return workspace_failure(Invalid, "DIRECTORY_NOT_FOUND", "directory not found: {}", cwd);
    };
    const Sandbox sandbox = TRY(Sandbox::open(TRY(workspace_root())));
    auto located = sandbox.locate(cwd, {.follow_last = true}, {"EXEC_ERROR", "enter"});
    if (!located && located.error().kind == NotFound) return not_found();
    const ConfinedEntry entry = TRY(std::move(located));
    // The command starts in the folder that was judged, whatever is renamed meanwhile; what it does from
    // there is its own affair, as in a shell.
    auto folder = entry.folder.folder(entry.name);
    if (!folder) return not_found();
    return WorkingFolder{sandbox.root() / folder->relative(), *std::move(folder)};
}

WorkspaceResult<CommandOutput> outcome_of(const IoResult<ProcessOutput>& run, Duration time_limit) {
    if (!run) return workspace_failure(Failed, "EXEC_ERROR", "cannot start the command: {}", run.error());
    if (run->timed_out) {
        return workspace_failure(TimedOut, "TIMEOUT", "command timed out after {} s", time_limit / 1s);
    }
    return CommandOutput{run->status.code, decode_lossy(run->output), decode_lossy(run->error_output)};
}

}  // namespace

Task<WorkspaceResult<CommandOutput>> Terminal::run_line(std::string line, std::string cwd) const {
    if (is_blank(line)) co_return workspace_failure(Invalid, "MISSING_FIELD", "command is required");
    auto folder = CO_TRY(co_await blocking([cwd] { return working_folder(cwd); }));
    const auto run = co_await run_in_system_shell(std::move(line), {.directory = std::move(folder.name),
                                                                    .held_directory = std::move(folder.held),
                                                                    .time_limit = time_limit});
    co_return outcome_of(run, time_limit);
}

Task<WorkspaceResult<CommandOutput>> Terminal::run_program(Path program,
                                                           std::vector<std::string> arguments) const {
    const auto run = co_await run_process(
        {.program = std::move(program), .arguments = std::move(arguments), .time_limit = time_limit});
    co_return outcome_of(run, time_limit);
}

}  // namespace orva
