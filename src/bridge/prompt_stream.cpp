#include "bridge/prompt_stream.h"

#include <memory>

#include "async/timeout.h"
#include "net/event_stream.h"
#include "support/log.h"

namespace orva {
namespace {

Task<> cancel_on_disconnect(SessionManager& manager, std::string id) {
    if (const auto cancelled = co_await manager.cancel_abandoned_run(id); !cancelled) {
        log_error("[bridge] cancel on SSE disconnect failed for {}: {}", id, cancelled.error().message());
    }
}

struct SessionStreamGuard {
    // The cancel starts from the loop, so `events` is gone by then: that is how the actor knows its run.
    ~SessionStreamGuard() {
        if (finished) return;
        log_error("[bridge] SSE client disconnected for session {} — cancelling engine", session_id);
        spawn_detached(cancel_on_disconnect(state.session_manager, session_id));
    }

    BridgeState& state;
    std::string session_id;
    Receiver<DomainEvent> events;
    bool finished = false;
};

Task<> forward_events(EventWriter& stream, SessionStreamGuard& guard) {
    auto& events = guard.events;
    // What has queued up while the client's last write went out goes in one write.
    for (auto event = co_await events.receive(); event; event = co_await events.receive()) {
        do stream.add(domain_event_text(*event));
        while ((event = events.try_receive()));
        co_await stream.flush();
    }
    guard.finished = true;
    guard.state.sync_trigger();
}

/// A caller that is revoked or deleted meanwhile leaves, as far as the run is concerned.
Task<> forward_until_withdrawn(EventWriter& stream, std::unique_ptr<SessionStreamGuard> guard,
                               AuthIdentity caller, PresentedCredentials presented) {
    co_await race(forward_events(stream, *guard),
                  until_withdrawn(guard->state, std::move(presented), std::move(caller)));
}

}  // namespace

Response prompt_stream(BridgeState& state, std::string session_id, Receiver<DomainEvent> events,
                       AuthIdentity caller, PresentedCredentials presented) {
    return event_stream(forward_until_withdrawn,
                        std::make_unique<SessionStreamGuard>(state, std::move(session_id), std::move(events)),
                        std::move(caller), std::move(presented));
}

}  // namespace orva
