#include "runtime/session_info.h"

#include <fmt/format.h>

#include "support/text.h"

namespace orva {

SessionInfo session_info_of(const SessionConfig& config) {
    return {.id = config.id,
            .agent_id = config.agent.id,
            .model = config.provider_config.model,
            .provider = config.provider_config.provider,
            .owner_key = config.owner_key()};
}

std::string default_session_title(std::string_view session_id) {
    return fmt::format("Session {}", first_chars(session_id, 8));
}

std::string title_or_default(const SessionConfig& stored) {
    return stored.title.empty() ? default_session_title(stored.id) : stored.title;
}

}  // namespace orva
