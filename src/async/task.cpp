/*
 * Computes deadlines that cannot overflow, and raises and recognises the one exception by which
 * tasks unwind.
 */
#include "async/task.h"

#include <boost/asio/error.hpp>
#include <boost/system/system_error.hpp>

namespace orva {

Deadline deadline_after(Duration duration) {
    const auto now = Clock::now();
    // The room left before `never` is measured first, so a huge duration never reaches the
    // addition.
    return duration >= std::chrono::duration_cast<Duration>(never - now) ? never : now + duration;
}

bool is_cancellation(const std::exception& error) {
    const auto* system_error = dynamic_cast<const boost::system::system_error*>(&error);
    return system_error && system_error->code() == asio::error::operation_aborted;
}

void throw_cancellation() {
    throw boost::system::system_error(asio::error::operation_aborted);
}

}  // namespace orva
