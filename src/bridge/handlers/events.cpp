#include "bridge/handlers/events.h"

#include "net/event_stream.h"
#include "support/log.h"

namespace orva {
namespace {

Task<> global_event_stream(EventWriter& stream, BusSubscription subscription, AuthIdentity caller) {
    while (const auto received = co_await subscription.receive()) {
        if (const auto lost = subscription.take_lost()) {
            log_error("[bridge] global SSE lagged {} events (slow subscriber)", lost);
        }
        const BusEvent& event = **received;
        if (identity_owns_key(caller, event.owner_key())) co_await stream.send(event.envelope());
    }
}

}  // namespace

Response global_event(BridgeState& state, AuthIdentity caller) {
    return event_stream(global_event_stream, state.event_bus().subscribe(), std::move(caller));
}

}  // namespace orva
