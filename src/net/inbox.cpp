/*
 * Holds one response between the thread that delivers it and the reader that takes it, under one
 * mutex. A take that finds nothing sets `reader_waits_`; the next delivery clears it and calls the
 * waker once.
 */
#include "net/inbox.h"

#include <cstddef>
#include <utility>

namespace orva {
namespace {

constexpr std::size_t read_ahead_bytes = std::size_t{64} * 1024;

}  // namespace

void Inbox::deliver_head(ResponseHead head) {
    const std::scoped_lock lock(mutex_);
    head_ = std::move(head);
    wake_reader();
}

bool Inbox::deliver_body(std::string_view bytes) {
    const std::scoped_lock lock(mutex_);
    // Checked before appending, so 65,535 held bytes still admit one more piece whole.
    if (body_.size() >= read_ahead_bytes) {
        refused_ = true;
        return false;
    }
    body_ += bytes;
    wake_reader();
    return true;
}

void Inbox::deliver_end(ClientResult<void> outcome) {
    const std::scoped_lock lock(mutex_);
    // The first outcome stands; a later one cannot replace it.
    if (!outcome_) outcome_ = std::move(outcome);
    wake_reader();
}

void Inbox::set_waker(Waker waker) {
    const std::scoped_lock lock(mutex_);
    waker_ = std::move(waker);
}

std::optional<ClientResult<ResponseHead>> Inbox::take_head() {
    const std::scoped_lock lock(mutex_);
    if (head_) return std::exchange(head_, std::nullopt);
    if (outcome_) return fail(*outcome_ ? ClientError{.message = "no response"} : outcome_->error());
    reader_waits_ = true;
    return std::nullopt;
}

std::optional<ClientResult<std::string>> Inbox::take_body() {
    const std::scoped_lock lock(mutex_);
    if (!body_.empty()) return std::exchange(body_, {});
    // Looked at only once the body is drained, so bytes that came before a failure are still read.
    if (outcome_) return outcome_->map([] { return std::string(); });
    reader_waits_ = true;
    return std::nullopt;
}

bool Inbox::has_ended() const {
    const std::scoped_lock lock(mutex_);
    return outcome_.has_value();
}

// Runs with `mutex_` held, so the waker must not call a method that locks it.
void Inbox::wake_reader() {
    if (std::exchange(reader_waits_, false)) waker_();
}

}  // namespace orva
