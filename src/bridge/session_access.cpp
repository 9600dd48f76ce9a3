#include "bridge/session_access.h"

namespace orva {
namespace {

Task<std::optional<StoredSession>> load_stored_session(const BridgeState& state, std::string id) {
    const auto& storage = state.session_manager.storage();
    if (!storage) co_return std::nullopt;
    auto stored = co_await storage->load_session(std::move(id));
    if (!stored) co_return std::nullopt;
    co_return *std::move(stored);
}

}  // namespace

RuntimeResult<OwnedSession> find_owned_session(const BridgeState& state, const AuthIdentity& caller,
                                               const std::string& id) {
    auto info = state.session_manager.get_session_info(id);
    const auto* live = state.session_manager.find_session(id);
    if (!info || !live || !identity_owns_key(caller, info->owner_key)) {
        return fail(RuntimeError::session_not_found(id));
    }
    return OwnedSession{*std::move(info), *live};
}

ApiResult<OwnedSession> find_owned_session(const BridgeState& state, const AuthIdentity& caller,
                                           const std::string& id, std::string_view wording) {
    auto session = find_owned_session(state, caller, id);
    if (!session) return fail(session_not_found(wording, id));
    return *std::move(session);
}

std::vector<OwnedSession> owned_live_sessions(const BridgeState& state, const AuthIdentity& caller) {
    std::vector<OwnedSession> sessions;
    for (const SessionInfo& info : state.session_manager.list_session_infos()) {
        if (auto session = find_owned_session(state, caller, info.id))
            sessions.push_back(*std::move(session));
    }
    return sessions;
}

Task<std::vector<StoredSession>> owned_stored_sessions(const BridgeState& state, AuthIdentity caller) {
    std::vector<StoredSession> sessions;
    if (const auto& storage = state.session_manager.storage()) {
        sessions = (co_await storage->list_sessions()).value_or(sessions);
    }
    std::erase_if(sessions, [&](const StoredSession& session) {
        return session.config.id.empty() || !identity_owns_key(caller, session.config.owner_key());
    });
    for (StoredSession& session : sessions) session.config.title = title_or_default(session.config);
    co_return sessions;
}

bool may_read_session(const BridgeState& state, const AuthIdentity& caller, const std::string& id) {
    const auto info = state.session_manager.get_session_info(id);
    return identity_owns_key(caller, info ? info->owner_key : std::nullopt);
}

Task<bool> owns_session(const BridgeState& state, AuthIdentity caller, std::string id) {
    if (may_read_session(state, caller, id)) co_return true;
    if (state.session_manager.find_session(id)) co_return false;
    const auto stored = co_await load_stored_session(state, std::move(id));
    co_return stored.has_value() && identity_owns_key(caller, stored->config.owner_key());
}

Task<std::optional<std::vector<Message>>> load_session_messages(const BridgeState& state, std::string id) {
    if (const auto* live = state.session_manager.find_session(id)) co_return live->messages;
    auto stored = co_await load_stored_session(state, std::move(id));
    if (!stored) co_return std::nullopt;
    co_return std::move(stored->messages);
}

ApiError session_not_found(std::string_view wording, const std::string& id) {
    return {fmt::format(fmt::runtime(wording), id), "SESSION_NOT_FOUND", 404};
}

}  // namespace orva
