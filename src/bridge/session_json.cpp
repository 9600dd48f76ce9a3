#include "bridge/session_json.h"

namespace orva {
namespace {

DomainEvent enveloped(std::string_view directory, std::string_view type, Json properties) {
    const Json payload{{"type", type}, {"properties", std::move(properties)}};
    return domain_event::Raw{to_text(Json{{"directory", directory}, {"payload", payload}})};
}

}  // namespace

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

DomainEvent session_updated_event(Json info) {
    return enveloped("global", "session.updated", {{"info", std::move(info)}});
}

DomainEvent session_busy_event(const std::string& id, const std::string& directory) {
    return enveloped(directory, "session.status", {{"sessionID", id}, {"status", {{"type", "busy"}}}});
}

}  // namespace orva
