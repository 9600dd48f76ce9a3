#include "bridge/session_prompt.h"

#include "bridge/agent_prompt.h"
#include "core/owner_key.h"

namespace orva {
namespace {

/// Those who own every session may be reminded of any but guests', whose words could be anybody's; others
/// only of their own live sessions.
RecallScope recall_scope_for(const SessionManager& manager, const std::optional<std::string>& owner_key) {
    const bool owns_every = owns_every_session(owner_key);
    RecallScope scope{.only_these = !owns_every};
    manager.visit_session_infos([&](const SessionInfo& other) {
        if (owns_every ? is_guest_key(other.owner_key) : other.owner_key == owner_key)
            scope.sessions.insert(other.id);
    });
    return scope;
}

StateRequest state_request_for(const SessionManager& manager, const SessionState& session,
                               std::string prompt) {
    return {.user_message = std::move(prompt),
            .conversation = digest_conversation(session.messages),
            .owner_key = session.config.owner_key(),
            .recall_scope = recall_scope_for(manager, session.config.owner_key()),
            .directory = manager.session_directory(session.config.id),
            .total_sessions = manager.session_count(),
            .busy_sessions = manager.busy_session_count()};
}

}  // namespace

std::string project_folder(const BridgeState& state, const std::optional<std::string>& workspace_id) {
    const auto* workspace = workspace_id ? state.runtime().workspaces.find(*workspace_id) : nullptr;
    return workspace ? to_utf8(workspace->root) : ".";
}

Task<> compose_session_prompt(BridgeState& state, std::string id, std::string prompt) {
    SessionManager& manager = state.session_manager;
    const auto* session = manager.find_session(id);
    if (!session) co_return;

    PromptBuildOptions options{.agent_id = session->config.agent.id,
                               .session_id = id,
                               .owner_key = session->config.owner_key(),
                               .workspace = project_folder(state, session->workspace_id)};
    const auto& memories = state.runtime().memory_backends;
    options.state =
        co_await build_state_block(state.conversation_index, memories.empty() ? nullptr : memories.front(),
                                   state_request_for(manager, *session, std::move(prompt)));
    std::string system_prompt = co_await build_agent_prompt(state, std::move(options));
    if (auto* still_live = manager.find_session(id))
        still_live->config.system_prompt = std::move(system_prompt);
}

}  // namespace orva
