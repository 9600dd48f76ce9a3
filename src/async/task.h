#pragma once

// All tasks of a loop run on its one thread, so what only tasks touch needs no lock. The world can change
// at every `co_await`: keep no reference, iterator or view into shared state across one.
//
// Cancelling a task makes its current wait, and every later one, throw. The task unwinds through its
// destructors; code that catches exceptions must let that one pass (`is_cancellation`).

#include <chrono>
#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

#include <boost/asio/awaitable.hpp>

namespace orva {

namespace asio = boost::asio;
using namespace std::chrono_literals;

/// A coroutine. It does nothing until it is awaited or spawned, so it takes its parameters by value
/// unless the caller plainly outlives it.
template <class T = void>
using Task = asio::awaitable<T>;

using Clock = std::chrono::steady_clock;
using Duration = std::chrono::milliseconds;
using Deadline = Clock::time_point;

inline constexpr Deadline never = Deadline::max();

/// The moment `duration` from now; `never` when that cannot be represented.
Deadline deadline_after(Duration duration);

/// Whether `error` is the exception by which a cancelled task unwinds.
bool is_cancellation(const std::exception& error);

/// Unwinds the current task as if it had been cancelled.
[[noreturn]] void throw_cancellation();

namespace detail {

template <class T>
Task<> store_result(Task<T> task, std::optional<T>& result) {
    result.emplace(co_await std::move(task));
}

}  // namespace detail
}  // namespace orva
