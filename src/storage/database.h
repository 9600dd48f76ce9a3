#pragma once

#include <concepts>
#include <memory>
#include <utility>

#include "async/blocking.h"
#include "async/serial_queue.h"
#include "storage/sqlite.h"

namespace orva {

/// A connection for code on the event loop. Its jobs run on the blocking pool one at a time, in the order
/// in which they were awaited, so that one database never ties up more than one thread.
class Database {
public:
    explicit Database(sqlite::Connection connection)
        : connection_(std::make_shared<sqlite::Connection>(std::move(connection))) {}

    /// As with `blocking`, the job captures by value, and still runs when its task is cancelled. The
    /// connection stays open until the last job has run.
    template <std::invocable<sqlite::Connection&> Job>
    auto run(Job job) const {
        return blocking(
            [connection = connection_, job = std::move(job)]() mutable { return job(*connection); }, queue_);
    }

private:
    std::shared_ptr<sqlite::Connection> connection_;
    std::shared_ptr<SerialQueue> queue_ = std::make_shared<SerialQueue>();
};

}  // namespace orva
