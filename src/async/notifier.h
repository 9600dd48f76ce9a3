#pragma once

// How a task waits for what another does, and for the first of several things at once. Loop thread only.

#include <array>
#include <concepts>
#include <span>
#include <vector>

#include <boost/container/small_vector.hpp>

#include "async/task.h"

namespace orva {

/// The loop's condition variable, on which every channel and lock is built. Loop thread only.
/// A notice that nobody waits for is lost, so wait in a loop: `while (!done) co_await changed.wait();`
class Notifier {
public:
    Notifier() = default;
    Notifier(const Notifier&) = delete;
    Notifier& operator=(const Notifier&) = delete;
    /// Tasks that still wait are not woken: they go on waiting until they are cancelled.
    ~Notifier();

    /// Lets every waiting task go on, in the order they came. None of them runs inside this call.
    void notify();

    /// Like `notify`, but the waiting tasks run inside this call, and the notifier may be gone when it
    /// returns. Only for a handler that the loop calls directly, never from within a task.
    void notify_now();

    /// Waits for the next notice. False when `deadline` came first.
    Task<bool> wait(Deadline deadline = never);

    /// Waits for the next notice of any of `notifiers`. False when `deadline` came first.
    static Task<bool> wait_for_any(std::span<Notifier* const> notifiers, Deadline deadline);

private:
    class Waiter;
    using Notifiers = boost::container::small_vector<Notifier*, 3>;

    static Task<bool> sleep(Notifiers notifiers, Deadline deadline);

    std::vector<Waiter*> waiters_;
};

/// Something that a task can wait for beside others: a channel's receiver, a subscription, a task's handle.
template <class T>
concept Selectable = requires(T& source) {
    { source.ready() } -> std::same_as<bool>;
    { source.notifier() } -> std::same_as<Notifier&>;
};

/// Waits until one of `sources` is `ready()`; false when `deadline` came first. Takes nothing from them,
/// so nothing can be lost: the caller asks each in the order that it cares about.
Task<bool> wait_ready(Deadline deadline, Selectable auto&... sources) {
    const std::array notifiers{&sources.notifier()...};
    while (!(sources.ready() || ...)) {
        if (!co_await Notifier::wait_for_any(notifiers, deadline)) co_return (sources.ready() || ...);
    }
    co_return true;
}

}  // namespace orva
