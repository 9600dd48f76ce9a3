#pragma once

// A spawned task starts from the loop, never inside the call that spawns it. An exception that escapes
// it is logged and ends that task alone. Loop thread only.

#include <concepts>
#include <memory>

#include "async/notifier.h"
#include "async/task.h"

namespace orva {

namespace detail {

class SpawnedTask;

/// Keeps `callable`, and so a lambda's captures, alive for as long as its coroutine runs.
template <class Callable>
Task<> call(Callable callable) {
    co_await callable();
}

}  // namespace detail

/// Owns a spawned task, and cancels it when destroyed or assigned to. The task then unwinds a moment
/// later, from the loop: its destructors must not need what dies with the handle, unless it was joined.
class [[nodiscard]] TaskHandle {
public:
    TaskHandle() = default;
    explicit TaskHandle(Task<> task);
    TaskHandle(TaskHandle&&) noexcept = default;
    TaskHandle& operator=(TaskHandle&& other) noexcept;
    ~TaskHandle() { cancel(); }

    void cancel();

    /// Lets the task run on without an owner.
    void detach() { task_.reset(); }

    /// Whether the task has ended, in any way. True of an empty handle.
    bool ready() const;

    /// Waits until the task has ended and released all it held. Cancelling the wait leaves the task alone.
    Task<> join() const;

    /// Of a handle that is not empty.
    Notifier& notifier() const;

private:
    friend class TaskGroup;
    std::shared_ptr<detail::SpawnedTask> task_;
};

/// Owns any number of tasks, forgets each as it ends, and cancels the rest when destroyed.
class TaskGroup {
public:
    TaskGroup();
    TaskGroup(const TaskGroup&) = delete;
    TaskGroup& operator=(const TaskGroup&) = delete;
    ~TaskGroup() { cancel(); }

    void spawn(Task<> task);
    void spawn(std::invocable auto callable) { spawn(detail::call(std::move(callable))); }

    void cancel();
    bool empty() const;

    /// Waits until the group is empty.
    Task<> join() const;

private:
    friend class TaskHandle;
    friend class detail::SpawnedTask;
    struct Members;
    std::shared_ptr<Members> members_;
};

inline TaskHandle spawn(Task<> task) {
    return TaskHandle(std::move(task));
}

/// For a coroutine lambda with captures: pass the lambda itself, not the result of calling it.
TaskHandle spawn(std::invocable auto callable) {
    return spawn(detail::call(std::move(callable)));
}

/// Spawns a task that runs to its own end, or to the loop's.
template <class Work>
void spawn_detached(Work work) {
    spawn(std::move(work)).detach();
}

}  // namespace orva
