#pragma once

// How an expected failure travels back to the caller: as a value, passed on with `TRY`, never as an
// exception. Its error is a text unless the caller names another type.

#include <string>
#include <utility>

#include <fmt/format.h>
#include <tl/expected.hpp>

namespace orva {

/// A value, or the expected failure that took its place. Exceptions are for cancellation and for bugs.
template <class T = void, class E = std::string>
using Result = tl::expected<T, E>;

/// The failed side of any `Result` whose error can be made from `error`.
template <class E>
[[nodiscard]] auto fail(E&& error) {
    return tl::make_unexpected(std::forward<E>(error));
}

/// A failure whose error is a formatted text.
template <class First, class... Rest>
[[nodiscard]] auto fail(fmt::format_string<First, Rest...> format, First&& first, Rest&&... rest) {
    return fail(fmt::format(format, std::forward<First>(first), std::forward<Rest>(rest)...));
}

namespace detail {

template <class T, class E>
T unwrap(Result<T, E>&& result) {
    if constexpr (!std::is_void_v<T>) return *std::move(result);
}

}  // namespace detail
}  // namespace orva

#define ORVA_TRY_WITH(leave, ...)                                           \
    __extension__({                                                         \
        auto orva_tried = (__VA_ARGS__);                                    \
        if (!orva_tried) leave ::orva::fail(std::move(orva_tried).error()); \
        ::orva::detail::unwrap(std::move(orva_tried));                      \
    })

/// Yields the value of a `Result`, or returns its error from the enclosing function.
#define TRY(...) ORVA_TRY_WITH(return, __VA_ARGS__)

/// `TRY` for coroutines: `auto session = CO_TRY(co_await store.load(id));`
#define CO_TRY(...) ORVA_TRY_WITH(co_return, __VA_ARGS__)
