/*
 * Spawns coroutines on the loop and tracks them until they end. A `SpawnedTask` is shared by its
 * handle and the running coroutine, while groups list it by raw pointer. `start` posts the launch,
 * `supervise` awaits the work and logs failures, and `end` marks the task ended, wakes those who
 * join it and leaves its groups.
 */
#include "async/spawn.h"

#include <unordered_set>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include "async/event_loop.h"
#include "support/log.h"

namespace orva {

struct TaskGroup::Members {
    std::unordered_set<detail::SpawnedTask*> tasks;
    Notifier emptied;
};

namespace detail {

/// The state that a running task shares with its handle and its groups.
class SpawnedTask {
public:
    static void start(std::shared_ptr<SpawnedTask> self, Task<> task) {
        auto& context = EventLoop::current().context();
        asio::post(context, [self = std::move(self), task = std::move(task), &context]() mutable {
            // A task cancelled before its launch never runs its body. The signal had nothing
            // connected yet, so the flag has to carry the request here.
            if (self->cancelled_) return self->end();
            asio::co_spawn(context, self->supervise(std::move(task)), Completion{self});
        });
    }

    void enter(std::shared_ptr<TaskGroup::Members> group) {
        group->tasks.insert(this);
        groups_.push_back(std::move(group));
    }

    void cancel() {
        // Only the first request emits the signal, so `cancel` may be repeated, as `end_tasks`
        // does.
        if (ended_ || std::exchange(cancelled_, true)) return;
        signal_.emit(asio::cancellation_type::terminal);
    }

    bool ended() const { return ended_; }
    Notifier& notifier() { return notifier_; }

private:
    /// Keeps the state alive while the task runs, and connects the task to its signal.
    struct Completion {
        using cancellation_slot_type = asio::cancellation_slot;
        asio::cancellation_slot get_cancellation_slot() const noexcept { return task->signal_.slot(); }
        void operator()(const std::exception_ptr&) const {}

        std::shared_ptr<SpawnedTask> task;
    };

    Task<> supervise(Task<> task) {
        try {
            co_await std::move(task);
        } catch (const std::exception& error) {
            if (!is_cancellation(error)) log_error("[warn] task failed: {}", error.what());
        }
        end();
        // Asio awaits once more on the way out, which would throw into the loop for a cancelled task.
        co_await asio::this_coro::throw_if_cancelled(false);
    }

    void end() {
        // Set before the notice, because a joiner checks `ended()` again when it wakes.
        ended_ = true;
        notifier_.notify();
        for (const auto& group : std::exchange(groups_, {})) {
            group->tasks.erase(this);
            // Notifies only when the last member leaves: with two tasks, the first to end wakes
            // nobody in `TaskGroup::join`.
            if (group->tasks.empty()) group->emptied.notify();
        }
    }

    asio::cancellation_signal signal_;
    std::vector<std::shared_ptr<TaskGroup::Members>> groups_;
    Notifier notifier_;
    bool cancelled_ = false;
    bool ended_ = false;
};

}  // namespace detail

TaskHandle::TaskHandle(Task<> task) : task_(std::make_shared<detail::SpawnedTask>()) {
    // Every task enters the loop's own group, which is how `end_tasks` reaches those whose handle
    // is gone.
    task_->enter(EventLoop::current().tasks_->members_);
    detail::SpawnedTask::start(task_, std::move(task));
}

TaskHandle& TaskHandle::operator=(TaskHandle&& other) noexcept {
    // The task held until now is cancelled, not left to run on beside the new one.
    cancel();
    task_ = std::move(other.task_);
    return *this;
}

void TaskHandle::cancel() {
    if (task_) task_->cancel();
}

bool TaskHandle::ready() const {
    return !task_ || task_->ended();
}

Task<> TaskHandle::join() const {
    // The copy keeps the state and its notifier alive if the handle is reassigned or destroyed
    // during the wait.
    const auto task = task_;
    while (task && !task->ended()) co_await task->notifier().wait();
}

Notifier& TaskHandle::notifier() const {
    return task_->notifier();
}

TaskGroup::TaskGroup() : members_(std::make_shared<Members>()) {}

void TaskGroup::spawn(Task<> task) {
    TaskHandle handle(std::move(task));
    // The task is now in two groups, the loop's and this one, and `end` takes it out of both.
    handle.task_->enter(members_);
    handle.detach();
}

void TaskGroup::cancel() {
    // Only requests the end: members stay in the set until they have unwound, so `join` is what
    // waits for them.
    for (auto* task : members_->tasks) task->cancel();
}

bool TaskGroup::empty() const {
    return members_->tasks.empty();
}

Task<> TaskGroup::join() const {
    // Copied so that the wait does not depend on the group's own lifetime.
    const auto members = members_;
    while (!members->tasks.empty()) co_await members->emptied.wait();
}

}  // namespace orva
