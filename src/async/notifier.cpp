#include "async/notifier.h"

#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/container/small_vector.hpp>

#include "async/event_loop.h"

namespace orva {

/// One suspended task. It sleeps on a timer, which a notice, the deadline and a cancellation all end.
class Notifier::Waiter {
public:
    Waiter(std::span<Notifier* const> notifiers, Deadline deadline)
        : notifiers_(notifiers.begin(), notifiers.end()), timer_(EventLoop::current().context(), deadline) {
        for (auto* notifier : notifiers_) notifier->waiters_.push_back(this);
    }

    Waiter(const Waiter&) = delete;
    Waiter& operator=(const Waiter&) = delete;

    ~Waiter() {
        for (auto* notifier : notifiers_) std::erase(notifier->waiters_, this);
    }

    auto sleep() { return timer_.async_wait(asio::redirect_error(asio::use_awaitable, ignored_)); }

    void wake() {
        notified_ = true;
        timer_.cancel();
    }

    void forget(Notifier* notifier) {
        notifiers_.erase(std::remove(notifiers_.begin(), notifiers_.end(), notifier), notifiers_.end());
    }

    bool notified() const { return notified_; }

private:
    boost::container::small_vector<Notifier*, 3> notifiers_;
    asio::basic_waitable_timer<Clock, asio::wait_traits<Clock>, asio::io_context::executor_type> timer_;
    boost::system::error_code ignored_;
    bool notified_ = false;
};

Notifier::~Notifier() {
    for (auto* waiter : waiters_) waiter->forget(this);
}

void Notifier::notify() {
    for (auto* waiter : waiters_) {
        waiter->forget(this);
        waiter->wake();
    }
    waiters_.clear();
}

Task<bool> Notifier::wait(Deadline deadline) {
    const std::array only{this};
    co_return co_await wait_for_any(only, deadline);
}

Task<bool> Notifier::wait_for_any(std::span<Notifier* const> notifiers, Deadline deadline) {
    Waiter waiter(notifiers, deadline);
    co_await waiter.sleep();

    // A cancellation wins over a notice that came with it: whoever cancelled may have destroyed what
    // the task was about to use.
    const bool cancelled = !!(co_await asio::this_coro::cancellation_state).cancelled();
    if (cancelled && co_await asio::this_coro::throw_if_cancelled()) throw_cancellation();
    co_return waiter.notified();
}

}  // namespace orva
