#include "async/timeout.h"

#include "async/notifier.h"
#include "async/spawn.h"

namespace orva {
namespace {

/// Tasks that run side by side for one waiting parent.
class Branches {
public:
    void add(Task<> task) { group_.spawn(run_branch(std::move(task), count_++)); }

    /// Waits until `needed` branches have got to their end, one has failed or `deadline` has come,
    /// and then until all the others have unwound.
    Task<> run(std::size_t needed, Deadline deadline) {
        try {
            while (finished_.size() < needed && !failure_ && co_await progress_.wait(deadline)) {
            }
        } catch (...) {
            failure_ = std::current_exception();
        }

        stopping_ = true;
        group_.cancel();
        co_await asio::this_coro::throw_if_cancelled(false);
        co_await group_.join();
        co_await asio::this_coro::throw_if_cancelled(true);

        if (!!(co_await asio::this_coro::cancellation_state).cancelled()) throw_cancellation();
        if (failure_) std::rethrow_exception(failure_);
    }

    /// The branches that got to their end, in the order they did.
    const std::vector<std::size_t>& finished() const { return finished_; }

private:
    Task<> run_branch(Task<> task, std::size_t index) {
        try {
            co_await std::move(task);
            finished_.push_back(index);
        } catch (...) {
            if (!failure_ && !stopping_) failure_ = std::current_exception();
        }
        progress_.notify();
    }

    std::size_t count_ = 0;
    std::vector<std::size_t> finished_;
    std::exception_ptr failure_;
    bool stopping_ = false;
    Notifier progress_;
    TaskGroup group_;
};

}  // namespace

Task<bool> with_timeout(Duration limit, Task<> task) {
    Branches branches;
    branches.add(std::move(task));
    co_await branches.run(1, deadline_after(limit));
    co_return !branches.finished().empty();
}

Task<bool> race(Task<> first, Task<> second) {
    Branches branches;
    branches.add(std::move(first));
    branches.add(std::move(second));
    co_await branches.run(1, never);
    co_return branches.finished().front() == 0;
}

Task<> join_all(std::vector<Task<>> tasks) {
    Branches branches;
    for (auto& task : tasks) branches.add(std::move(task));
    co_await branches.run(tasks.size(), never);
}

Task<> join_all(Task<> first, Task<> second) {
    Branches branches;
    branches.add(std::move(first));
    branches.add(std::move(second));
    co_await branches.run(2, never);
}

}  // namespace orva
