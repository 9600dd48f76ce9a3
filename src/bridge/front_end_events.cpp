#include "bridge/front_end_events.h"

namespace orva {

DomainEvent front_end_event(std::string_view directory, std::string_view type, Json properties) {
    const Json payload{{"type", type}, {"properties", std::move(properties)}};
    return domain_event::Raw{to_text(Json{{"directory", directory}, {"payload", payload}})};
}

DomainEvent session_updated_event(Json info) {
    return front_end_event("global", "session.updated", {{"info", std::move(info)}});
}

DomainEvent session_busy_event(const std::string& id, const std::string& directory) {
    return front_end_event(directory, "session.status", {{"sessionID", id}, {"status", {{"type", "busy"}}}});
}

}  // namespace orva
