#include "bridge/handlers/terminal.h"

namespace orva {

Task<WorkspaceResult<CommandOutput>> terminal_exec(BridgeState& state, JsonBody<TerminalParams> body) {
    return state.terminal.run_line(body->command, body->cwd.value_or(""));
}

}  // namespace orva
