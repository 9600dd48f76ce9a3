#include "bridge/handlers/agents.h"

#include "bridge/agent_prompt.h"
#include "support/text.h"

namespace orva {
namespace {

ApiError agent_not_found(std::string_view id) {
    return {fmt::format("Agent '{}' not found", id), "AGENT_NOT_FOUND", 404};
}

}  // namespace

Json get_agents(BridgeState& state) {
    Json documents = Json::array();
    for (const auto& [id, document] : state.agents) documents.push_back(document);
    return documents;
}

ApiResult<> get_agent(BridgeState& state, PathParam id) {
    const auto found = state.agents.find(*id);
    if (found == state.agents.end()) return fail(agent_not_found(*id));
    return found->second;
}

ApiResult<> save_agent(BridgeState& state, PathParam id, TextBody body) {
    auto document = parse_json(*body);
    if (!document) return fail(ApiError{document.error(), "INVALID_JSON", 400});
    state.agents.insert_or_assign(*id, *std::move(document));
    return Json{{"id", *id}, {"status", "ok"}};
}

ApiResult<> delete_agent(BridgeState& state, PathParam id) {
    if (state.agents.erase(*id) == 0) return fail(agent_not_found(*id));
    return Json{{"id", *id}, {"status", "deleted"}};
}

Task<ApiResult<>> preview_agent_prompt(BridgeState& state, PathParam id) {
    if (!state.agents.contains(*id)) co_return fail(agent_not_found(*id));
    const std::string prompt = co_await build_agent_prompt(state, {.agent_id = *id});
    co_return Json{
        {"agent_id", *id}, {"prompt", prompt}, {"length", prompt.size()}, {"lines", lines(prompt).size()}};
}

}  // namespace orva
