/*
 * Runs blocking jobs on threads that come and go with the load. `submit` queues a job and wakes an
 * idle thread or starts one, and each thread alternates between `await_job` and a job until there
 * is none. One mutex guards all shared state and is released while a job runs.
 */
#include "async/thread_pool.h"

#include <chrono>
#include <system_error>
#include <utility>

namespace orva {
namespace {

constexpr std::size_t most_threads = 64;
constexpr std::chrono::seconds idle_limit{10};

}  // namespace

ThreadPool::~ThreadPool() {
    {
        const std::lock_guard lock(mutex_);
        closing_ = true;
        for (auto* wake : idle_) wake->notify_one();
    }
    // Read without the lock: once `closing_` is set, `work` returns before it would change the
    // list.
    for (auto& thread : threads_) thread.join();
    if (retired_.joinable()) retired_.join();
}

void ThreadPool::submit(std::function<void()> job) {
    const std::lock_guard lock(mutex_);
    if (!idle_.empty()) {
        idle_.back()->notify_one();
        // Removed before the thread has woken, so a second job submitted meanwhile picks another.
        idle_.pop_back();
    } else if (threads_.size() < most_threads && !closing_) {
        start_thread();
    }
    jobs_.push_back(std::move(job));
}

void ThreadPool::start_thread() {
    const auto slot = threads_.emplace(threads_.end());
    try {
        *slot = std::thread([this, slot] { work(slot); });
    } catch (const std::system_error&) {
        // When the system has no thread to spare, the job can still wait for one that runs.
        threads_.erase(slot);
        if (threads_.empty()) throw;
    }
}

bool ThreadPool::await_job(std::unique_lock<std::mutex>& lock) {
    std::condition_variable wake;
    for (auto status = std::cv_status::no_timeout;
         jobs_.empty() && !closing_ && status != std::cv_status::timeout;) {
        idle_.push_back(&wake);
        status = wake.wait_for(lock, idle_limit);
        std::erase(idle_, &wake);
    }
    return !jobs_.empty();
}

void ThreadPool::work(Threads::iterator self) {
    std::unique_lock lock(mutex_);
    while (await_job(lock)) {
        auto job = std::move(jobs_.front());
        jobs_.pop_front();
        lock.unlock();
        // The emptied `job` lets the callable and its captures die before the lock is taken again.
        std::exchange(job, nullptr)();
        lock.lock();
    }
    if (closing_) return;

    // A thread cannot join itself, so it leaves its handle here and joins its predecessor's.
    auto previous = std::exchange(retired_, std::move(*self));
    threads_.erase(self);
    lock.unlock();
    if (previous.joinable()) previous.join();
}

}  // namespace orva
