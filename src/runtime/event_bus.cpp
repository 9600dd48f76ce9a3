#include "runtime/event_bus.h"

namespace orva {
namespace {

Json in_envelope(Json event) {
    if (event.contains("payload")) return event;
    auto directory = string_member(event, "session_id").value_or("global");
    auto type = string_member(event, "type").value_or("unknown");
    return {{"directory", std::move(directory)},
            {"payload", {{"type", std::move(type)}, {"properties", std::move(event)}}}};
}

}  // namespace

BusEvent::BusEvent(DomainEvent event, std::optional<std::string> owner_key)
    : event_(std::move(event)), owner_key_(std::move(owner_key)) {}

const std::string& BusEvent::envelope() const {
    if (envelope_.empty()) envelope_ = to_text(in_envelope(domain_event_to_json(event_)));
    return envelope_;
}

void EventBus::publish_event(DomainEvent event, std::optional<std::string> owner_key) {
    events_.send(std::make_shared<const BusEvent>(std::move(event), std::move(owner_key)));
}

}  // namespace orva
