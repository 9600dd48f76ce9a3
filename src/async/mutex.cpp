/*
 * Queues tasks by rising ticket: the lowest ticket in `places` holds the lock, and destroying a
 * guard removes its place and notifies the new head.
 */
#include "async/mutex.h"

#include <map>

#include "async/notifier.h"

namespace orva {

struct AsyncMutex::Queue {
    std::map<std::uint64_t, Notifier> places;
    std::uint64_t next_ticket = 0;
};

AsyncMutex::Guard::Guard(std::shared_ptr<Queue> queue)
    : queue_(std::move(queue)), ticket_(queue_->next_ticket++) {
    queue_->places.try_emplace(ticket_);
}

AsyncMutex::Guard::~Guard() {
    if (!queue_) return;
    queue_->places.erase(ticket_);
    // A waiter that gives up in mid-queue also notifies the head, so `lock` checks its ticket
    // again after each notice.
    if (!queue_->places.empty()) queue_->places.begin()->second.notify();
}

AsyncMutex::AsyncMutex() : queue_(std::make_shared<Queue>()) {}

Task<AsyncMutex::Guard> AsyncMutex::lock() {
    Guard guard(queue_);
    auto& places = guard.queue_->places;
    while (places.begin()->first != guard.ticket_) co_await places.at(guard.ticket_).wait();
    co_return guard;
}

}  // namespace orva
