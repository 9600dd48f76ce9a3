#pragma once

// The loop that runs the daemon's tasks on its one thread, and how other threads reach it. An `EventLoop`
// is used only on the thread that made it; a `LoopHandle` may be used from any thread.

#include <functional>
#include <memory>

#include "async/task.h"

namespace boost::asio {
class io_context;
}

namespace orva {

class Deadlines;
class TaskGroup;
class ThreadPool;

/// How another thread reaches a loop. Copyable, usable from any thread, and may outlive the loop.
class LoopHandle {
public:
    /// Has the loop call `callback` soon, in the order of posting. Dropped when the loop is gone.
    void post(std::function<void()> callback) const;

private:
    friend class EventLoop;
    struct Link;
    std::shared_ptr<Link> link_;
};

/// Runs the tasks of the thread that made it, and owns the pool that does their blocking work.
/// A thread has at most one loop, and the daemon has only one such thread.
class EventLoop {
public:
    EventLoop();
    EventLoop(const EventLoop&) = delete;
    EventLoop& operator=(const EventLoop&) = delete;
    /// Ends the remaining tasks, then waits for the pool's jobs.
    ~EventLoop();

    static EventLoop& current();

    /// Runs the loop until `task` has ended, and gives its result or throws its exception.
    void run(Task<> task);

    template <class T>
    T run(Task<T> task) {
        std::optional<T> result;
        run(detail::store_result(std::move(task), result));
        return std::move(*result);
    }

    /// Cancels every task and runs the loop until all have unwound.
    void end_tasks();

    LoopHandle handle() const { return handle_; }

    /// For the few places that own a socket or a pipe.
    asio::io_context& context() { return *context_; }
    ThreadPool& pool() { return *pool_; }
    Deadlines& deadlines() { return *deadlines_; }

private:
    friend class TaskHandle;

    std::unique_ptr<asio::io_context> context_;
    std::unique_ptr<Deadlines> deadlines_;
    std::unique_ptr<ThreadPool> pool_;
    std::unique_ptr<TaskGroup> tasks_;
    LoopHandle handle_;
};

}  // namespace orva
