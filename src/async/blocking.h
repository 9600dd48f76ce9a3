#pragma once

// How a task gives work that blocks (files, processes, the database) to the pool, so that the loop goes on
// serving meanwhile. Call from a task on the loop thread; the job itself runs on a pool thread.

#include <concepts>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <variant>

#include "async/task.h"

namespace orva {

class SerialQueue;

namespace detail {

Task<> run_on_pool(std::function<void(std::stop_token)> job, std::shared_ptr<SerialQueue> queue);

template <class Job>
auto call_job(Job job, std::stop_token stop) {
    if constexpr (std::invocable<Job&, std::stop_token>) {
        return job(std::move(stop));
    } else {
        return job();
    }
}

template <class Job>
using JobResult = decltype(call_job(std::declval<Job>(), {}));

}  // namespace detail

/// Calls `job` on a thread of the pool, and gives its result or throws its exception.
///
/// A cancelled task stops waiting at once while the job runs on, so the job must own all that it uses:
/// capture by value. A long job takes a `std::stop_token` to learn that nobody waits for it any more.
/// The job, with its captures, is destroyed on the pool before the task goes on.
/// Jobs that name the same `queue` take turns.
template <class Job>
Task<detail::JobResult<Job>> blocking(Job job, std::shared_ptr<SerialQueue> queue = nullptr) {
    using T = detail::JobResult<Job>;
    struct Call {
        std::optional<Job> job;
        std::optional<std::conditional_t<std::is_void_v<T>, std::monostate, T>> result;
    };
    const auto call = std::make_shared<Call>();
    call->job.emplace(std::move(job));

    auto work = [call](std::stop_token stop) {
        Job taken = std::move(*call->job);
        call->job.reset();
        if constexpr (std::is_void_v<T>) {
            detail::call_job(std::move(taken), std::move(stop));
        } else {
            call->result.emplace(detail::call_job(std::move(taken), std::move(stop)));
        }
    };
    co_await detail::run_on_pool(std::move(work), std::move(queue));
    if constexpr (!std::is_void_v<T>) co_return std::move(*call->result);
}

}  // namespace orva
