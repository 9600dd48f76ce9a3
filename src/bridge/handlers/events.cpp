#include "bridge/handlers/events.h"

#include "async/timeout.h"
#include "bridge/auth_middleware.h"
#include "net/event_stream.h"
#include "support/log.h"

namespace orva {
namespace {

Task<> forward_events(EventWriter& stream, BusSubscription subscription, AuthIdentity caller) {
    // What has been published while the client's last write went out goes in one write.
    for (auto received = co_await subscription.receive(); received;
         received = co_await subscription.receive()) {
        do {
            if (const auto lost = subscription.take_lost()) {
                log_error("[bridge] global SSE lagged {} events (slow subscriber)", lost);
            }
            const BusEvent& event = **received;
            if (identity_owns_key(caller, event.owner_key())) stream.add(event.envelope());
        } while ((received = subscription.try_receive()));
        co_await stream.flush();
    }
}

/// Ends as soon as the caller's token is revoked or its user deleted.
Task<> global_event_stream(EventWriter& stream, BridgeState& state, BusSubscription subscription,
                           AuthIdentity caller, PresentedCredentials presented) {
    co_await race(forward_events(stream, std::move(subscription), caller),
                  until_withdrawn(state, std::move(presented), caller));
}

}  // namespace

Response global_event(BridgeState& state, AuthIdentity caller, PresentedCredentials presented) {
    return event_stream(global_event_stream, std::ref(state), state.event_bus().subscribe(),
                        std::move(caller), std::move(presented));
}

}  // namespace orva
