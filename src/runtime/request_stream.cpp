/*
 * Passes a run's events to the request's optional stream, waiting for a full one up to the set
 * patience and then dropping queued events to fit new ones, with the loss counted until the reader
 * catches up.
 */
#include "runtime/request_stream.h"

#include "support/log.h"

namespace orva {

RequestStream::RequestStream(std::string session_id, RequestEvents events, Duration patience)
    : session_id_(std::move(session_id)), events_(std::move(events)), patience_(patience) {}

Task<> RequestStream::deliver(DomainEvent event) {
    if (!events_) co_return;
    // Once events are being lost there is no further waiting, or each new event would cost the run
    // the full patience again.
    const bool left_behind = lost_ > 0;
    if (!events_->ready() && !left_behind) co_await wait_ready(deadline_after(patience_), *events_);
    if (events_->make_room()) {
        ++lost_;
    } else {
        report_lost();
    }
    events_->try_send(std::move(event));
}

void RequestStream::deliver_failure(const RuntimeError& error) const {
    if (events_) events_->send_past_capacity(domain_event::Error{session_id_, error});
}

void RequestStream::report_lost() {
    if (lost_ == 0) return;
    log_error("[runtime] session {} lagged {} engine events (slow consumer)", session_id_, lost_);
    lost_ = 0;
}

}  // namespace orva
