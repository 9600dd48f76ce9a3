/*
 * Keeps at most one `drain` job in the pool for each queue; `draining_`, guarded by the mutex,
 * tells `submit` whether to start one.
 */
#include "async/serial_queue.h"

#include <utility>

#include "async/thread_pool.h"

namespace orva {

void SerialQueue::submit(ThreadPool& pool, std::function<void()> job) {
    const std::lock_guard lock(mutex_);
    if (!draining_) pool.submit([self = shared_from_this()] { self->drain(); });
    draining_ = true;
    jobs_.push_back(std::move(job));
}

void SerialQueue::drain() {
    std::unique_lock lock(mutex_);
    while (!jobs_.empty()) {
        auto job = std::move(jobs_.front());
        jobs_.pop_front();
        lock.unlock();
        // Destroys the job's captures before the mutex is retaken.
        std::exchange(job, nullptr)();
        lock.lock();
    }
    draining_ = false;
}

}  // namespace orva
