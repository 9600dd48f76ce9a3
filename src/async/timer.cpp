/*
 * Sleeps by waiting for a deadline with no notifiers, and yields by queueing behind the loop's
 * ready work.
 */
#include "async/timer.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "async/notifier.h"

namespace orva {

Task<> sleep_until(Deadline deadline) {
    co_await Notifier::wait_for_any({}, deadline);
}

Task<> sleep_for(Duration duration) {
    co_await sleep_until(deadline_after(duration));
}

Task<> yield_now() {
    co_await asio::post(asio::use_awaitable);
    // A cancellation does not interrupt the post, so it is looked for afterwards.
    if (!!(co_await asio::this_coro::cancellation_state).cancelled()) throw_cancellation();
}

}  // namespace orva
