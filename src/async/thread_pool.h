#pragma once

// The threads behind `blocking`, owned by the event loop. Other code reaches them through `blocking`, not
// through `submit`.

#include <condition_variable>
#include <deque>
#include <functional>
#include <list>
#include <mutex>
#include <thread>
#include <vector>

namespace orva {

/// Threads for work that blocks. One is started whenever a job would have to wait, and ends after a
/// while without work, so a slow job delays no other and an idle daemon keeps none. Thread-safe.
class ThreadPool {
public:
    ThreadPool() = default;
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;
    /// Waits for every job that was submitted.
    ~ThreadPool();

    /// `job` must not throw.
    void submit(std::function<void()> job);

private:
    using Threads = std::list<std::thread>;

    void start_thread();
    /// False when the thread is to end.
    bool await_job(std::unique_lock<std::mutex>& lock);
    void work(Threads::iterator self);

    std::mutex mutex_;
    std::deque<std::function<void()>> jobs_;
    Threads threads_;
    std::thread retired_;  ///< The thread that ended last; the next one to end joins it.
    /// How to wake each idle thread. The last to fall idle gets the next job, so that the others can end.
    std::vector<std::condition_variable*> idle_;
    bool closing_ = false;
};

}  // namespace orva
