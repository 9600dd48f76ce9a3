#pragma once

// Runs on the event loop. A command is not confined to the workspace; only the folder that it starts in is.

#include <string>
#include <vector>

#include "async/task.h"
#include "platform/path.h"
#include "support/record.h"
#include "workspace/error.h"

namespace orva {

/// The first MiB of each stream, as text.
struct CommandOutput {
    int exit_code = 0;
    std::string output;
    std::string error_output;
};

constexpr auto fields_of(Tag<CommandOutput>) {
    return fields("CommandOutput", required("exit_code", &CommandOutput::exit_code),
                  required("stdout", &CommandOutput::output),
                  required("stderr", &CommandOutput::error_output));
}

/// Runs commands to their end. One that outlasts the time limit is ended with its descendants, and fails
/// with "TIMEOUT".
struct Terminal {
    /// Through the system's shell, in the folder `cwd` of the workspace.
    Task<WorkspaceResult<CommandOutput>> run_line(std::string line, std::string cwd = {}) const;

    /// Without a shell, in the workspace's root.
    Task<WorkspaceResult<CommandOutput>> run_program(Path program, std::vector<std::string> arguments) const;

    Duration time_limit = 60s;
};

}  // namespace orva
