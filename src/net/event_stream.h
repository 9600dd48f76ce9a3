#pragma once

// Server-sent events. Loop thread only.
//
//     Task<> forward_events(EventWriter& events, Receiver<Event> receiver) {
//         while (auto event = co_await receiver.receive()) {
//             do events.add(to_text(*event)); while ((event = receiver.try_receive()));
//             co_await events.flush();
//         }
//     }
//
//     return event_stream(forward_events, std::move(receiver));

#include <string>
#include <string_view>

#include "async/mutex.h"
#include "net/response.h"

namespace orva {

inline constexpr Duration default_keep_alive = 15s;

class EventWriter {
public:
    /// Sends one event, and waits while the client is behind. Each line of `data` becomes a data line.
    Task<> send(std::string_view data);

    /// Queues one event for the next `flush`, which sends all that are queued at once.
    void add(std::string_view data);
    Task<> flush();

private:
    friend Response event_stream_with(Duration keep_alive, Producer<EventWriter> producer);

    explicit EventWriter(BodyWriter& body) : body_(body) {}

    static Task<> run(BodyWriter& body, Duration keep_alive, Producer<EventWriter> producer);
    Task<> write(std::string_view message);
    Task<> ping_when_silent(Duration interval);

    BodyWriter& body_;
    std::string queued_;
    AsyncMutex turn_;
    Clock::time_point last_write_ = Clock::now();
};

/// `event_stream` with a comment after every `keep_alive` of silence.
Response event_stream_with(Duration keep_alive, Producer<EventWriter> producer);

/// A reply whose events are written by `function(EventWriter&, arguments...)`, and which ends when that
/// returns. `Producer` tells what happens when the client leaves: a guard that must see it is an argument.
template <class Function, class... Arguments>
Response event_stream(Function function, Arguments... arguments) {
    return event_stream_with(default_keep_alive,
                             Producer<EventWriter>(std::move(function), std::move(arguments)...));
}

}  // namespace orva
