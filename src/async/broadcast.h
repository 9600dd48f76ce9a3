#pragma once

// One stream of values for many readers, each at its own pace, so that no slow reader can hold up the
// sender. Loop thread only.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <utility>

#include "async/notifier.h"

namespace orva {

namespace detail {

template <class T>
struct BroadcastState {
    std::uint64_t end() const { return first + values.size(); }

    std::deque<T> values;
    std::uint64_t first = 0;  ///< How many values were sent before `values.front()`.
    bool closed = false;
    Notifier changed;
};

}  // namespace detail

/// One reader's place in a `Broadcast`. May outlive it.
template <class T>
class Subscription {
public:
    explicit Subscription(std::shared_ptr<detail::BroadcastState<T>> state)
        : state_(std::move(state)), next_(state_->end()) {}

    /// The next value; nothing once the broadcast is gone and all that it kept has been received.
    Task<std::optional<T>> receive() {
        while (!ready()) co_await notifier().wait();
        co_return try_receive();
    }

    /// The next value, if one is waiting. A reader that fell behind goes on with the oldest one kept.
    std::optional<T> try_receive() {
        if (next_ < state_->first) lost_ += state_->first - std::exchange(next_, state_->first);
        if (next_ == state_->end()) return std::nullopt;
        return state_->values[next_++ - state_->first];
    }

    /// How many values this reader has skipped by falling behind since it last asked.
    std::uint64_t take_lost() { return std::exchange(lost_, 0); }

    /// Whether `receive` would not have to wait.
    bool ready() const { return next_ < state_->end() || state_->closed; }
    Notifier& notifier() const { return state_->changed; }

private:
    std::shared_ptr<detail::BroadcastState<T>> state_;
    std::uint64_t next_;
    std::uint64_t lost_ = 0;
};

/// Gives every subscriber a copy of each value sent after it subscribed. Sending never waits: only the
/// last `capacity` values are kept, and a slower reader loses the older ones. Loop thread only.
template <class T>
class Broadcast {
public:
    explicit Broadcast(std::size_t capacity) : capacity_(capacity) {}
    Broadcast(const Broadcast&) = delete;
    Broadcast& operator=(const Broadcast&) = delete;
    ~Broadcast() {
        state_->closed = true;
        state_->changed.notify();
    }

    /// Having no subscriber is not an error.
    void send(T value) {
        if (subscribers() == 0) return state_->values.clear();
        if (state_->values.size() == capacity_) {
            state_->values.pop_front();
            ++state_->first;
        }
        state_->values.push_back(std::move(value));
        state_->changed.notify();
    }

    Subscription<T> subscribe() const { return Subscription<T>(state_); }
    std::size_t subscribers() const { return static_cast<std::size_t>(state_.use_count()) - 1; }

private:
    std::size_t capacity_;
    std::shared_ptr<detail::BroadcastState<T>> state_ = std::make_shared<detail::BroadcastState<T>>();
};

}  // namespace orva
