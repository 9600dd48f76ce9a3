#pragma once

// The route that runs a command line, "/api/v1/terminal/exec".

#include <optional>
#include <string>

#include "bridge/state.h"
#include "bridge/workspace_reply.h"
#include "net/extractors.h"

namespace orva {

struct TerminalParams {
    std::string command;
    std::optional<std::string> cwd;
};

constexpr auto fields_of(Tag<TerminalParams>) {
    return fields("TerminalParams", required("command", &TerminalParams::command),
                  nullable("cwd", &TerminalParams::cwd));
}

Task<WorkspaceResult<CommandOutput>> terminal_exec(BridgeState& state, JsonBody<TerminalParams> body);

}  // namespace orva
