#include "runtime/event_bus.h"

namespace orva {
namespace {

Json in_envelope(Json event, const std::string& agent_session_id) {
    if (event.contains("payload")) return event;
    auto directory = string_member(event, "session_id").value_or("global");
    auto type = string_member(event, "type").value_or("unknown");
    if (!agent_session_id.empty()) event["session_id"] = agent_session_id;
    return {{"directory", std::move(directory)},
            {"payload", {{"type", std::move(type)}, {"properties", std::move(event)}}}};
}

}  // namespace

BusEvent::BusEvent(DomainEvent event, std::optional<std::string> owner_key, std::string session_id)
    : event_(std::move(event)), owner_key_(std::move(owner_key)), session_id_(std::move(session_id)) {}

const std::string& BusEvent::envelope() const {
    if (!envelope_.empty()) return envelope_;
    const bool is_agent_event = std::holds_alternative<domain_event::Agent>(event_);
    envelope_ = to_text(in_envelope(domain_event_to_json(event_), is_agent_event ? session_id_ : ""));
    return envelope_;
}

void EventBus::publish_event(DomainEvent event, std::optional<std::string> owner_key) {
    events_.send(std::make_shared<const BusEvent>(std::move(event), std::move(owner_key)));
}

void EventBus::publish_run_event(const DomainEvent& event, const std::optional<std::string>& owner_key,
                                 const std::string& session_id) {
    if (events_.subscribers() > 0)
        events_.send(std::make_shared<const BusEvent>(event, owner_key, session_id));
}

}  // namespace orva
