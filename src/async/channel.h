#pragma once

// Queues between tasks of one loop. A cancelled `receive` loses no value.

#include <cstddef>
#include <deque>
#include <memory>
#include <optional>
#include <utility>

#include "async/notifier.h"

namespace orva {

namespace detail {

template <class T>
struct ChannelState {
    std::size_t capacity = 0;
    std::deque<T> values;
    std::size_t senders = 0;
    bool receiver_gone = false;
    Notifier readable;
    Notifier writable;
    Notifier receiver_left;
};

}  // namespace detail

/// The sending side of a bounded channel. Copyable; the channel closes when the last copy is gone.
/// A default-made or moved-from sender behaves like one whose receiver is gone.
template <class T>
class Sender {
public:
    Sender() = default;
    explicit Sender(std::shared_ptr<detail::ChannelState<T>> state) : state_(std::move(state)) {
        if (state_) ++state_->senders;
    }
    Sender(const Sender& other) : Sender(other.state_) {}
    Sender(Sender&&) noexcept = default;
    Sender& operator=(Sender other) noexcept {
        state_.swap(other.state_);
        return *this;
    }
    ~Sender() { close(); }

    /// Waits for room. False, and the value is dropped, when the receiver is gone.
    Task<bool> send(T value) const { return send_through(*this, std::move(value)); }

    /// False, and `value` is left as it was, when the channel is full or the receiver is gone.
    bool try_send(T&& value) const { return ready() && send_past_capacity(std::move(value)); }

    /// Like `try_send`, also into a full channel: for a last word that may neither wait nor be lost.
    bool send_past_capacity(T&& value) const {
        if (closed()) return false;
        state_->values.push_back(std::move(value));
        state_->readable.notify();
        return true;
    }

    /// Drops the value that has waited longest, if the channel is full. True when it did.
    bool make_room() const {
        if (ready()) return false;
        state_->values.pop_front();
        return true;
    }

    /// Whether the receiver is gone.
    bool closed() const { return !state_ || state_->receiver_gone; }

    /// Whether `send` would not have to wait.
    bool ready() const { return closed() || state_->values.size() < state_->capacity; }
    /// Whether no value waits for the receiver.
    bool empty() const { return closed() || state_->values.empty(); }
    Notifier& notifier() const { return state_->writable; }

    /// Waits until the receiver is gone, without waking for each value that it takes.
    Task<> until_closed() const { return wait_for_close(*this); }

    /// Gives up this copy, as destroying it would.
    void close() {
        const auto state = std::exchange(state_, nullptr);
        if (state && --state->senders == 0) state->readable.notify();
    }

private:
    static Task<> wait_for_close(Sender sender) {
        while (!sender.closed()) co_await sender.state_->receiver_left.wait();
    }

    static Task<bool> send_through(Sender sender, T value) {
        while (!sender.ready()) co_await sender.notifier().wait();
        co_return sender.try_send(std::move(value));
    }

    std::shared_ptr<detail::ChannelState<T>> state_;
};

/// The receiving side of a channel. Destroying it drops the values that still wait.
template <class T>
class Receiver {
public:
    explicit Receiver(std::shared_ptr<detail::ChannelState<T>> state) : state_(std::move(state)) {}
    Receiver(Receiver&&) noexcept = default;
    Receiver& operator=(Receiver other) noexcept {
        state_.swap(other.state_);
        return *this;
    }
    ~Receiver() {
        if (!state_) return;
        state_->receiver_gone = true;
        state_->values.clear();
        state_->writable.notify();
        state_->receiver_left.notify();
    }

    /// The next value; nothing once every sender is gone and all that they sent has been received.
    Task<std::optional<T>> receive() {
        while (!ready()) co_await notifier().wait();
        co_return try_receive();
    }

    /// The next value, if one is waiting.
    std::optional<T> try_receive() {
        if (state_->values.empty()) return std::nullopt;
        std::optional<T> value(std::in_place, std::move(state_->values.front()));
        state_->values.pop_front();
        state_->writable.notify();
        return value;
    }

    /// Whether no value will ever come again.
    bool finished() const { return state_->values.empty() && state_->senders == 0; }

    /// Whether `receive` would not have to wait.
    bool ready() const { return !state_->values.empty() || state_->senders == 0; }
    Notifier& notifier() const { return state_->readable; }

private:
    std::shared_ptr<detail::ChannelState<T>> state_;
};

/// A channel in which at most `capacity` values wait: `auto [sender, receiver] = make_channel<int>(32);`
template <class T>
std::pair<Sender<T>, Receiver<T>> make_channel(std::size_t capacity) {
    const auto state = std::make_shared<detail::ChannelState<T>>();
    state->capacity = capacity;
    return {Sender<T>(state), Receiver<T>(state)};
}

/// The sending side of a channel for one value. Dropping it unused gives the receiver nothing.
template <class T>
class OneShot {
public:
    OneShot() = default;
    explicit OneShot(Sender<T> sender) : sender_(std::move(sender)) {}
    OneShot(OneShot&&) noexcept = default;
    OneShot& operator=(OneShot&&) noexcept = default;

    /// Never waits. The value is dropped when the receiver is gone or one was sent before.
    void send(T value) { std::exchange(sender_, {}).try_send(std::move(value)); }

    /// Whether nobody waits for the value any more.
    bool closed() const { return sender_.closed(); }

private:
    Sender<T> sender_;
};

template <class T>
std::pair<OneShot<T>, Receiver<T>> make_one_shot() {
    auto [sender, receiver] = make_channel<T>(1);
    return {OneShot<T>(std::move(sender)), std::move(receiver)};
}

}  // namespace orva
