#include "async/deadlines.h"

#include <boost/asio/steady_timer.hpp>

namespace orva {

struct Deadlines::Timer {
    explicit Timer(asio::io_context& context) : timer(context) {}
    asio::basic_waitable_timer<Clock, asio::wait_traits<Clock>, asio::io_context::executor_type> timer;
};

Deadlines::Deadlines(asio::io_context& context) : timer_(std::make_unique<Timer>(context)) {}

Deadlines::~Deadlines() = default;

Deadlines::Entry Deadlines::add(Deadline deadline, std::function<void()> expire) {
    const auto entry = entries_.emplace(deadline, std::move(expire));
    // A later deadline than the timer's waits for it; most are later, as most are a time limit from now.
    if (deadline < armed_for_) arm();
    return entry;
}

void Deadlines::arm() {
    armed_for_ = entries_.empty() ? never : entries_.begin()->first;
    if (armed_for_ == never) return;
    // Moving the expiry ends the wait that was set before; its handler sees the error and does nothing.
    timer_->timer.expires_at(armed_for_);
    timer_->timer.async_wait([this](const boost::system::error_code& error) {
        if (!error) expire_due();
    });
}

void Deadlines::expire_due() {
    armed_for_ = never;
    const auto now = Clock::now();
    while (!entries_.empty() && entries_.begin()->first <= now) {
        auto expire = std::move(entries_.begin()->second);
        entries_.erase(entries_.begin());
        expire();
    }
    arm();
}

}  // namespace orva
