#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace orva {

class ThreadPool;

/// Makes pool jobs run one at a time, in the order of their submission, without a thread for each that
/// waits: `blocking(job, queue)`. Thread-safe; must be owned by a `shared_ptr`.
class SerialQueue : public std::enable_shared_from_this<SerialQueue> {
public:
    /// `job` must not throw.
    void submit(ThreadPool& pool, std::function<void()> job);

private:
    void drain();

    std::mutex mutex_;
    std::deque<std::function<void()>> jobs_;
    bool draining_ = false;
};

}  // namespace orva
