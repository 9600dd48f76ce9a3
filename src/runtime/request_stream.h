#pragma once

// The events of a run on their way to the request that started it, at its reader's pace, without one slow
// reader stalling the run for good. Loop thread only.

#include <cstdint>
#include <string>

#include "runtime/session_command.h"

namespace orva {

/// A run's end of its request's event stream. A reader that keeps reading holds the run to its own pace and
/// misses nothing. One that has stopped is left behind: it keeps the newest events, and the loss is logged.
class RequestStream {
public:
    /// A reader has stopped when it has taken nothing from its full stream for `patience`.
    RequestStream(std::string session_id, RequestEvents events, Duration patience);
    RequestStream(const RequestStream&) = delete;
    RequestStream& operator=(const RequestStream&) = delete;
    ~RequestStream() { report_lost(); }

    /// Whether the request had a stream, and its reader has left.
    bool abandoned() const { return events_ && events_->closed(); }

    Task<> deliver(DomainEvent event);

    /// Never waits, and never costs the reader an event.
    void deliver_failure(const RuntimeError& error) const;

private:
    void report_lost();

    std::string session_id_;
    RequestEvents events_;
    Duration patience_;
    std::uint64_t lost_ = 0;
};

}  // namespace orva
