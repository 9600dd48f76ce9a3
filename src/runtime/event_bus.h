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
    BusEvent(DomainEvent event, std::optional<std::string> owner_key);

    const DomainEvent& event() const { return event_; }

    /// Of the session that the event concerns; it decides who may see the event.
    const std::optional<std::string>& owner_key() const { return owner_key_; }

    /// The JSON text for the global stream: the event in an envelope with "directory" and "payload",
    /// unless it is one already. Written once, however many streams ask.
    const std::string& envelope() const;

private:
    DomainEvent event_;
    std::optional<std::string> owner_key_;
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

    /// Starts at the next event to be published.
    BusSubscription subscribe() const { return events_.subscribe(); }

private:
    Broadcast<std::shared_ptr<const BusEvent>> events_{capacity};
};

}  // namespace orva
