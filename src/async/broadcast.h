#pragma once

// One stream of values for many readers, each at its own pace, so that no slow reader can hold up the
// sender. Loop thread only.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "async/notifier.h"

namespace orva {

namespace detail {

struct BroadcastReader {
    std::uint64_t next = 0;
    /// From asking for a value until taking one. A reader that is elsewhere, such as stuck in a write to
    /// a client who has stopped reading, is not waiting.
    bool waiting = false;
};

template <class T>
struct BroadcastState {
    std::uint64_t end() const { return first + values.size(); }

    /// The oldest value that a waiting reader has yet to take.
    std::uint64_t awaited_from() const {
        std::uint64_t from = end();
        for (const BroadcastReader* reader : readers) {
            if (reader->waiting) from = std::min(from, reader->next);
        }
        return from;
    }

    std::deque<T> values;
    std::uint64_t first = 0;  ///< How many values were sent before `values.front()`.
    std::vector<BroadcastReader*> readers;
    bool closed = false;
    Notifier changed;
};

}  // namespace detail

/// One reader's place in a `Broadcast`. May outlive it.
template <class T>
class Subscription {
public:
    explicit Subscription(std::shared_ptr<detail::BroadcastState<T>> state)
        : state_(std::move(state)), reader_(std::make_shared<detail::BroadcastReader>(state_->end())) {
        state_->readers.push_back(reader_.get());
    }
    Subscription(Subscription&&) noexcept = default;
    Subscription& operator=(Subscription other) noexcept {
        state_.swap(other.state_);
        reader_.swap(other.reader_);
        return *this;
    }
    ~Subscription() {
        if (reader_) std::erase(state_->readers, reader_.get());
    }

    /// The next value; nothing once the broadcast is gone and all that it kept has been received. While
    /// this waits, the broadcast keeps every value for it, however many come.
    Task<std::optional<T>> receive() {
        // Its own hold on the place, which a cancelled wait may outlive the subscription with.
        const auto reader = reader_;
        reader->waiting = true;
        try {
            while (!ready()) co_await notifier().wait();
        } catch (...) {
            reader->waiting = false;  // A reader that was cancelled holds nothing back.
            throw;
        }
        co_return try_receive();
    }

    /// The next value, if one is waiting. A reader that fell behind goes on with the oldest one kept.
    std::optional<T> try_receive() {
        auto& next = reader_->next;
        if (next < state_->first) lost_ += state_->first - std::exchange(next, state_->first);
        if (next == state_->end()) return std::nullopt;
        reader_->waiting = false;
        return state_->values[next++ - state_->first];
    }

    /// How many values this reader has skipped by falling behind since it last asked.
    std::uint64_t take_lost() { return std::exchange(lost_, 0); }

    /// Whether `receive` would not have to wait.
    bool ready() const { return reader_->next < state_->end() || state_->closed; }
    Notifier& notifier() const { return state_->changed; }

private:
    std::shared_ptr<detail::BroadcastState<T>> state_;
    std::shared_ptr<detail::BroadcastReader> reader_;
    std::uint64_t lost_ = 0;
};

/// Gives every subscriber a copy of each value sent after it subscribed. Sending never waits. Beyond the
/// last `capacity` values, only those that a reader waits for are kept: a reader that is busy elsewhere
/// when it falls that far behind loses the older ones. Loop thread only.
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
        if (subscribers() == 0) {
            state_->first = state_->end();
            return state_->values.clear();
        }
        if (state_->values.size() >= capacity_) forget_unawaited();
        state_->values.push_back(std::move(value));
        state_->changed.notify();
    }

    Subscription<T> subscribe() const { return Subscription<T>(state_); }
    std::size_t subscribers() const { return state_->readers.size(); }

private:
    void forget_unawaited() {
        const std::uint64_t keep_from = std::min(state_->awaited_from(), state_->end() + 1 - capacity_);
        while (state_->first < keep_from) {
            state_->values.pop_front();
            ++state_->first;
        }
    }

    std::size_t capacity_;
    std::shared_ptr<detail::BroadcastState<T>> state_ = std::make_shared<detail::BroadcastState<T>>();
};

}  // namespace orva
