#pragma once

// Every test has an event loop, a private network, and an empty folder that is both the user's profile
// and the current folder (tests/main.cpp). The macros here let its body be a coroutine.

#include <source_location>
#include <stdexcept>

#include <fmt/format.h>
#include <gmock/gmock.h>

#include "async/event_loop.h"
#include "async/timer.h"

namespace orva::test {

/// Runs `task` on the test's loop, from code that is not a coroutine.
template <class T>
T run(Task<T> task) {
    return EventLoop::current().run(std::move(task));
}

/// Runs a test's body, then unwinds the tasks that it left behind while its fixture is still there.
inline void run_test_body(Task<> body) {
    EXPECT_NO_THROW(run(std::move(body)));
    EventLoop::current().end_tasks();
}

/// The value of a `Result` or an optional. Without one, the test fails and ends.
template <class Maybe>
auto must(Maybe maybe, std::source_location where = std::source_location::current()) {
    if (!maybe) {
        std::string why = "no value";
        if constexpr (requires { maybe.error(); }) {
            if constexpr (fmt::is_formattable<std::remove_cvref_t<decltype(maybe.error())>>::value) {
                why = fmt::format("{}", maybe.error());
            }
        }
        throw std::runtime_error(fmt::format("{}:{}: {}", where.file_name(), where.line(), why));
    }
    if constexpr (!std::is_void_v<typename Maybe::value_type>) return *std::move(maybe);
}

/// Lets the loop run until `condition` holds. False when it still does not after `limit`.
template <class Condition>
Task<bool> eventually(Condition condition, Duration limit = 20s) {
    const auto deadline = deadline_after(limit);
    while (!condition()) {
        if (Clock::now() > deadline) co_return false;
        co_await sleep_for(2ms);
    }
    co_return true;
}

}  // namespace orva::test

#define ORVA_ASYNC_TEST(declare, suite, name, base)            \
    struct suite##_##name##_Body : base {                      \
        ::orva::Task<> body();                                 \
    };                                                         \
    GTEST_TEST_(suite, name, suite##_##name##_Body, declare) { \
        ::orva::test::run_test_body(body());                   \
    }                                                          \
    ::orva::Task<> suite##_##name##_Body::body()

/// `TEST` and `TEST_F` with a coroutine for a body.
#define ASYNC_TEST(suite, name) \
    ORVA_ASYNC_TEST(::testing::internal::GetTestTypeId(), suite, name, ::testing::Test)
#define ASYNC_TEST_F(fixture, name) \
    ORVA_ASYNC_TEST(::testing::internal::GetTypeId<fixture>(), fixture, name, fixture)

/// `ASSERT_TRUE` and `ASSERT_EQ` for coroutines, where a plain `return` is not allowed.
#define ORVA_CO_FAIL(message) co_return GTEST_MESSAGE_(message, ::testing::TestPartResult::kFatalFailure)
#define CO_ASSERT(condition) GTEST_TEST_BOOLEAN_(condition, #condition, false, true, ORVA_CO_FAIL)
#define CO_ASSERT_EQ(left, right) \
    GTEST_PRED_FORMAT2_(::testing::internal::EqHelper::Compare, left, right, ORVA_CO_FAIL)
