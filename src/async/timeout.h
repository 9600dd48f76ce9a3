#pragma once

// Tasks that run side by side inside one `co_await`. However that wait ends, also by a cancellation,
// they have all ended before it does, so they may refer to the caller's variables. The first exception
// of any of them cancels the others and reaches the caller.

#include <cstddef>
#include <optional>
#include <vector>

#include "async/task.h"

namespace orva {

/// Runs `task`, and cancels it after `limit`. False when it did not get to its end.
Task<bool> with_timeout(Duration limit, Task<> task);

/// Runs `task`, and cancels it after `limit`. Nothing when it did not get to its end.
template <class T>
Task<std::optional<T>> with_timeout(Duration limit, Task<T> task) {
    std::optional<T> result;
    co_await with_timeout(limit, detail::store_result(std::move(task), result));
    co_return result;
}

/// Runs both until one ends, and cancels the other. True when that was `first`.
Task<bool> race(Task<> first, Task<> second);

/// Runs them all to their end.
Task<> join_all(std::vector<Task<>> tasks);
Task<> join_all(Task<> first, Task<> second);

}  // namespace orva
