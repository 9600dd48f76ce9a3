/*
 * Runs coroutines on one thread's `io_context` and lets other threads post to it through a shared
 * link. `run` spawns the task with a wrapper that stores its exception and stops the context, then
 * drives the context until that stop. Destruction goes in order: tasks unwind, the pool ends, the
 * link is cut, and the context goes last.
 */
#include "async/event_loop.h"

#include <mutex>
#include <stdexcept>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include "async/deadlines.h"
#include "async/spawn.h"
#include "async/thread_pool.h"

namespace orva {
namespace {

thread_local EventLoop* current_loop = nullptr;

Task<> run_then_stop(Task<> task, std::exception_ptr& failure, asio::io_context& context) {
    try {
        co_await std::move(task);
    } catch (...) {
        failure = std::current_exception();
    }
    context.stop();
}

}  // namespace

struct LoopHandle::Link {
    std::mutex mutex;
    asio::io_context* context = nullptr;
};

void LoopHandle::post(std::function<void()> callback) const {
    // Held across the post, so that the destructor cannot destroy the context between the check
    // and its use.
    const std::lock_guard lock(link_->mutex);
    if (link_->context) asio::post(*link_->context, std::move(callback));
}

EventLoop::EventLoop()
    : context_(std::make_unique<asio::io_context>(1)),
      deadlines_(std::make_unique<Deadlines>(*context_)),
      pool_(std::make_unique<ThreadPool>()),
      tasks_(std::make_unique<TaskGroup>()) {
    if (current_loop) throw std::logic_error("this thread already has an event loop");
    current_loop = this;
    handle_.link_ = std::make_shared<LoopHandle::Link>();
    handle_.link_->context = context_.get();
}

EventLoop::~EventLoop() {
    end_tasks();
    pool_.reset();
    {
        const std::lock_guard lock(handle_.link_->mutex);
        handle_.link_->context = nullptr;
    }
    // Its timer is bound to the context, so it has to go first.
    deadlines_.reset();
    context_.reset();
    current_loop = nullptr;
}

EventLoop& EventLoop::current() {
    if (!current_loop) throw std::logic_error("this thread has no event loop");
    return *current_loop;
}

void EventLoop::run(Task<> task) {
    std::exception_ptr failure;
    spawn_detached(run_then_stop(std::move(task), failure, *context_));

    // A task that only waits for a notice or another thread gives the context no work, and `run`
    // would return early without this.
    const auto keep_running = asio::make_work_guard(*context_);
    // Clears the stop left by an earlier `run`, which would make this one return at once.
    context_->restart();
    context_->run();
    if (failure) std::rethrow_exception(failure);
}

void EventLoop::end_tasks() {
    const auto keep_running = asio::make_work_guard(*context_);
    context_->restart();
    // A task may spawn another as it unwinds, so the cancellation is repeated.
    while (!tasks_->empty()) {
        tasks_->cancel();
        // Blocks for one handler only when none was ready, so the loop does not spin while tasks
        // wait for something outside.
        if (context_->poll() == 0) context_->run_one();
    }
}

}  // namespace orva
