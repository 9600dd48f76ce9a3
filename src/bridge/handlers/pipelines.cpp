#include "bridge/handlers/pipelines.h"

#include "workspace/script.h"

namespace orva {

Task<WorkspaceResult<std::vector<Pipeline>>> list_pipelines(BridgeState& state) {
    return state.pipelines.list();
}

Task<WorkspaceResult<Pipeline>> create_pipeline(BridgeState& state, JsonBody<NewPipeline> body) {
    return state.pipelines.create(*body);
}

Task<WorkspaceResult<Pipeline>> get_pipeline(BridgeState& state, PathParam id) {
    return state.pipelines.find(*id);
}

Task<WorkspaceResult<Json>> delete_pipeline(BridgeState& state, PathParam id) {
    co_return acknowledge(co_await state.pipelines.remove(*id));
}

Task<WorkspaceResult<CommandOutput>> execute_pipeline(BridgeState& state, PathParam id,
                                                      JsonBody<ExecuteParams> body) {
    const Pipeline pipeline = CO_TRY(co_await state.pipelines.find(*id));
    co_return co_await run_script(state.terminal, pipeline.script,
                                  body->args.value_or(std::vector<std::string>()));
}

}  // namespace orva
