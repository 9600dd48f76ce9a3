#include "runtime/session_registry.h"

namespace orva {

SessionState& SessionRegistry::register_session(SessionConfig config) {
    auto& session = sessions_[config.id];
    session = SessionState{.config = std::move(config)};
    return session;
}

SessionState* SessionRegistry::find(const std::string& id) {
    const auto found = sessions_.find(id);
    return found == sessions_.end() ? nullptr : &found->second;
}

const SessionState* SessionRegistry::find(const std::string& id) const {
    const auto found = sessions_.find(id);
    return found == sessions_.end() ? nullptr : &found->second;
}

void SessionRegistry::compact_history(const std::string& id, std::size_t count, Message summary) {
    auto* session = find(id);
    if (!session || session->messages.size() < count) return;
    auto& messages = session->messages;
    messages.erase(messages.begin(), messages.begin() + static_cast<std::ptrdiff_t>(count));
    messages.insert(messages.begin(), std::move(summary));
}

}  // namespace orva
