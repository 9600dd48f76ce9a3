#include "async/notifier.h"

#include <boost/asio/associated_cancellation_slot.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "async/deadlines.h"
#include "async/event_loop.h"

namespace orva {

/// One suspended task, until a notice, its deadline or a cancellation resumes it.
class Notifier::Waiter {
public:
    /// What `use_awaitable` makes of a task that waits: a type-erased one would cost an allocation a wait.
    using Resumption = asio::detail::awaitable_handler<asio::any_io_executor>;

    Waiter(Notifiers notifiers, Deadline deadline) : notifiers_(std::move(notifiers)) {
        if (deadline != never) deadline_ = deadlines().add(deadline, [this] { expire(); });
        for (auto* notifier : notifiers_) notifier->waiters_.push_back(this);
    }

    Waiter(const Waiter&) = delete;
    Waiter& operator=(const Waiter&) = delete;

    ~Waiter() {
        for (auto* notifier : notifiers_) std::erase(notifier->waiters_, this);
        if (deadline_) deadlines().remove(*deadline_);
    }

    auto sleep() {
        return asio::async_initiate<decltype(asio::use_awaitable), void()>(
            [this](Resumption handler) {
                slot_ = asio::get_associated_cancellation_slot(handler);
                parked_.emplace(std::move(handler));
                if (slot_.is_connected()) slot_.assign([this](asio::cancellation_type) { resume(false); });
            },
            asio::use_awaitable);
    }

    void wake() {
        notified_ = true;
        resume();
    }

    /// Takes the task's resumption, for the caller to resume it directly.
    std::optional<Resumption> wake_here() {
        notified_ = true;
        if (parked_ && slot_.is_connected()) slot_.clear();
        return std::exchange(parked_, std::nullopt);
    }

    void forget(Notifier* notifier) {
        notifiers_.erase(std::remove(notifiers_.begin(), notifiers_.end(), notifier), notifiers_.end());
    }

    bool notified() const { return notified_; }

private:
    static Deadlines& deadlines() { return EventLoop::current().deadlines(); }

    void expire() {
        deadline_.reset();
        resume();
    }

    /// The task goes on from the loop, never inside the call that resumes it. The slot is left alone when
    /// it is the caller: clearing it would destroy the caller.
    void resume(bool clear_slot = true) {
        if (!parked_) return;
        if (clear_slot && slot_.is_connected()) slot_.clear();
        // Through the loop's own executor: the task's type-erased one would wrap the handler once more.
        asio::post(EventLoop::current().context(),
                   [handler = *std::exchange(parked_, std::nullopt)]() mutable { handler(); });
    }

    Notifiers notifiers_;
    std::optional<Deadlines::Entry> deadline_;
    std::optional<Resumption> parked_;
    asio::cancellation_slot slot_;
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

void Notifier::notify_now() {
    boost::container::small_vector<Waiter::Resumption, 1> resumptions;
    for (auto* waiter : std::exchange(waiters_, {})) {
        waiter->forget(this);
        if (auto resumption = waiter->wake_here()) resumptions.push_back(*std::move(resumption));
    }
    for (auto& resume : resumptions) resume();
}

Task<bool> Notifier::wait(Deadline deadline) {
    return sleep({this}, deadline);
}

Task<bool> Notifier::wait_for_any(std::span<Notifier* const> notifiers, Deadline deadline) {
    return sleep({notifiers.begin(), notifiers.end()}, deadline);
}

Task<bool> Notifier::sleep(Notifiers notifiers, Deadline deadline) {
    Waiter waiter(std::move(notifiers), deadline);
    co_await waiter.sleep();

    // A cancellation wins over a notice that came with it: whoever cancelled may have destroyed what
    // the task was about to use.
    const bool cancelled = !!(co_await asio::this_coro::cancellation_state).cancelled();
    if (cancelled && co_await asio::this_coro::throw_if_cancelled()) throw_cancellation();
    co_return waiter.notified();
}

}  // namespace orva
