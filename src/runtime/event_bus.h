#pragma once

// Belongs to the event loop.

#include <memory>
#include <optional>
#include <string>

#include "async/broadcast.h"
#include "runtime/events.h"

namespace orva {

/// One publication, which all subscribers share.
class BusEvent {
public:
    /// `session_id` names the session whose run an agent event comes from.
    BusEvent(DomainEvent event, std::optional<std::string> owner_key, std::string session_id = {});

    const DomainEvent& event() const { return event_; }

    /// Of the session that the event concerns; it decides who may see the event.
    const std::optional<std::string>& owner_key() const { return owner_key_; }

    /// The JSON text for the global stream: the event in an envelope with "directory" and "payload",
    /// unless it is one already. An agent event also names its session among the properties. Written
    /// once, however many streams ask.
    const std::string& envelope() const;

private:
    DomainEvent event_;
    std::optional<std::string> owner_key_;
    std::string session_id_;
    mutable std::string envelope_;
};

using BusSubscription = Subscription<std::shared_ptr<const BusEvent>>;

/// Where the daemon announces what happens. Publishing never waits: a subscriber that falls more than
/// `capacity` events behind loses the oldest.
class EventBus {
public:
    static constexpr std::size_t capacity = 256;

    /// `owner_key` is that of the session concerned; without one, only those who own everything are told.
    void publish_event(DomainEvent event, std::optional<std::string> owner_key = std::nullopt);

    /// An event of the run of session `session_id`. Copies nothing while nobody listens, as a run announces
    /// each piece of its reply.
    void publish_run_event(const DomainEvent& event, const std::optional<std::string>& owner_key,
                           const std::string& session_id);

    /// Starts at the next event to be published.
    BusSubscription subscribe() const { return events_.subscribe(); }

private:
    Broadcast<std::shared_ptr<const BusEvent>> events_{capacity};
};

}  // namespace orva
