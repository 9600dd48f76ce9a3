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
    }
    wake_.notify_all();
    for (auto& thread : threads_) thread.join();
    if (retired_.joinable()) retired_.join();
}

void ThreadPool::submit(std::function<void()> job) {
    {
        const std::lock_guard lock(mutex_);
        if (jobs_.size() >= idle_ && threads_.size() < most_threads && !closing_) start_thread();
        jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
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

void ThreadPool::work(Threads::iterator self) {
    std::unique_lock lock(mutex_);
    for (;;) {
        ++idle_;
        wake_.wait_for(lock, idle_limit, [this] { return closing_ || !jobs_.empty(); });
        --idle_;
        if (jobs_.empty()) break;

        auto job = std::move(jobs_.front());
        jobs_.pop_front();
        lock.unlock();
        std::exchange(job, nullptr)();
        lock.lock();
    }
    if (closing_) return;

    auto previous = std::exchange(retired_, std::move(*self));
    threads_.erase(self);
    lock.unlock();
    if (previous.joinable()) previous.join();
}

}  // namespace orva
