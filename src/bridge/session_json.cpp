#include "bridge/session_json.h"

namespace orva {

Json session_to_json(const SessionInfo& info, const std::string& title) {
    return {{"agent", info.agent_id},
            {"id", info.id},
            {"model", {{"id", info.model}, {"providerID", info.provider}}},
            {"slug", info.id},
            {"time", times_to_json({}, {})},
            {"title", title}};
}

Json times_to_json(SystemTime created, SystemTime updated) {
    return {{"created", unix_milliseconds(created)}, {"updated", unix_milliseconds(updated)}};
}

}  // namespace orva
