/*
 * Runs a job on a pool thread, in turn if a queue is given, while the calling task waits on its
 * loop. Both sides own the shared state, so a cancelled task can leave before the job ends.
 */
#include "async/blocking.h"

#include "async/event_loop.h"
#include "async/notifier.h"
#include "async/serial_queue.h"
#include "async/thread_pool.h"

namespace orva::detail {
namespace {

struct PendingJob {
    std::stop_source stop;
    std::exception_ptr failure;  ///< Written on the pool, and read on the loop after `finished`.
    Notifier finished;
};

}  // namespace

Task<> run_on_pool(std::function<void(std::stop_token)> job, std::shared_ptr<SerialQueue> queue) {
    auto& loop = EventLoop::current();
    auto pending = std::make_shared<PendingJob>();

    auto work = [job = std::move(job), pending, home = loop.handle()]() mutable {
        try {
            // The job becomes a temporary that dies with this statement, even on a throw, and so
            // before the loop is told.
            std::exchange(job, nullptr)(pending->stop.get_token());
        } catch (...) {
            pending->failure = std::current_exception();
        }
        // Hands the pool's hold on the state to the loop, where the notifier is used.
        home.post([pending = std::move(pending)] { pending->finished.notify(); });
    };
    if (queue) {
        queue->submit(loop.pool(), std::move(work));
    } else {
        loop.pool().submit(std::move(work));
    }

    try {
        co_await pending->finished.wait();
    } catch (...) {
        pending->stop.request_stop();
        throw;
    }
    if (pending->failure) std::rethrow_exception(pending->failure);
}

}  // namespace orva::detail
