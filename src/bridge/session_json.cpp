#include "bridge/session_json.h"

namespace orva {

Json session_to_json(const SessionInfo& info, const SessionConfig& config, const SessionTimes& times) {
    const ProviderConfig& provider = config.provider_config;
    return {{"agent", info.agent_id},
            {"id", info.id},
            {"model", {{"id", provider.model}, {"providerID", provider.provider}}},
            {"slug", info.id},
            {"time", times_to_json(times)},
            {"title", config.title}};
}

Json times_to_json(SystemTime created, SystemTime updated) {
    return {{"created", unix_milliseconds(created)}, {"updated", unix_milliseconds(updated)}};
}

Json times_to_json(const SessionTimes& times) {
    return times_to_json(times.created_at, times.updated_at);
}

}  // namespace orva
