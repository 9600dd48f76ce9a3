#pragma once

// The routes of the registered scripts, below "/api/v1/pipelines".

#include <optional>
#include <string>
#include <vector>

#include "bridge/state.h"
#include "bridge/workspace_reply.h"
#include "net/extractors.h"

namespace orva {

struct ExecuteParams {
    std::optional<std::vector<std::string>> args;
};

constexpr auto fields_of(Tag<ExecuteParams>) {
    return fields("ExecuteParams", nullable("args", &ExecuteParams::args));
}

Task<WorkspaceResult<std::vector<Pipeline>>> list_pipelines(BridgeState& state);
Task<WorkspaceResult<Pipeline>> create_pipeline(BridgeState& state, JsonBody<NewPipeline> body);
Task<WorkspaceResult<Pipeline>> get_pipeline(BridgeState& state, PathParam id);
Task<WorkspaceResult<Json>> delete_pipeline(BridgeState& state, PathParam id);
Task<WorkspaceResult<CommandOutput>> execute_pipeline(BridgeState& state, PathParam id,
                                                      JsonBody<ExecuteParams> body);

}  // namespace orva
