/*
 * Exercises tasks on the event loop: starting, cancelling, notices, timers, timeouts, and jobs
 * that block on other threads. A spawned task does not run until the test gives up its turn, so
 * `yield_now` brings tasks to their first wait before they are cancelled or notified. Many tests
 * hand `hang` a shared counter: its value tells how many bodies began, and its number of owners
 * tells whether the coroutine frames are gone. Waits without an end make a lost wake-up or
 * cancellation show as a hang.
 */
#include <future>
#include <latch>
#include <mutex>

#include "async/blocking.h"
#include "async/serial_queue.h"
#include "async/spawn.h"
#include "async/timeout.h"
#include "async/timer.h"
#include "support/time.h"
#include "tests/support/async_test.h"

namespace orva {
namespace {

using test::eventually;

/// Sleeps until it is cancelled. `witness` has one owner less once it has unwound.
Task<> hang(std::shared_ptr<int> witness) {
    // Counts only bodies that began. A task that never started still holds its parameter, and so
    // counts as an owner.
    ++*witness;
    co_await sleep_until(never);
}

Task<int> value_after(Duration delay, int value) {
    co_await sleep_for(delay);
    co_return value;
}

Task<> throw_soon() {
    // Suspends first, so that the exception leaves a resumed coroutine and not its first run.
    co_await yield_now();
    throw std::runtime_error("broken");
}

ASYNC_TEST(Spawn, CancelUnwindsATaskWhetherOrNotItHasStarted) {
    const auto started = std::make_shared<int>();
    auto running = spawn(hang(started));
    EXPECT_EQ(*started, 0);
    co_await yield_now();
    // Spawned after the yield, so this one is cancelled before its body begins and the counter
    // stays at 1.
    auto waiting = spawn(hang(started));

    running.cancel();
    waiting.cancel();
    co_await running.join();
    co_await waiting.join();
    EXPECT_EQ(*started, 1);
    // The owner left is the test itself; even the frame that never ran has released its parameter.
    EXPECT_EQ(started.use_count(), 1);
}

ASYNC_TEST(Spawn, AHandleAndAGroupOwnTheirTasks) {
    const auto started = std::make_shared<int>();
    {
        const auto handle = spawn(hang(started));
        TaskGroup group;
        group.spawn(hang(started));
        co_await yield_now();
    }
    EXPECT_EQ(*started, 2);
    // Leaving the scope awaits nothing, so the unwinding is polled for.
    EXPECT_TRUE(co_await eventually([&] { return started.use_count() == 1; }));
}

ASYNC_TEST(Spawn, TheLoopSurvivesATaskThatThrowsOrCancelsItself) {
    // `join` returns normally although the task threw: the exception does not reach the one who
    // joins.
    co_await spawn(throw_soon()).join();

    TaskHandle handle;
    // The body refers to `handle` itself, which works because it starts only after the assignment
    // is done.
    handle = spawn([&]() -> Task<> {
        handle.cancel();
        co_return;
    });
    co_await handle.join();
}

ASYNC_TEST(Spawn, ACancellationWinsOverANoticeThatCameWithIt) {
    Notifier notifier;
    bool went_on = false;
    auto handle = spawn([&]() -> Task<> {
        co_await notifier.wait();
        went_on = true;
    });
    co_await yield_now();
    // The waiter is now due to resume but has not run yet, and the cancellation arrives in that
    // gap.
    notifier.notify();
    handle.cancel();
    co_await handle.join();
    EXPECT_FALSE(went_on);
}

// A notice from a handler of the loop runs its waiters at once, in their order; what the first does, even
// cancelling the second and destroying the notifier, still counts for the second.
ASYNC_TEST(Notifier, ANoticeFromTheLoopRunsItsWaitersInsideTheCallAndACancellationStillWins) {
    // Held by pointer so that the first waiter can destroy it while its own notice is still being
    // delivered.
    auto notifier = std::make_unique<Notifier>();
    std::vector<std::string> steps;
    TaskHandle second;
    auto first = spawn([&]() -> Task<> {
        steps.push_back(co_await notifier->wait() ? "first" : "first without a notice");
        second.cancel();
        notifier.reset();
    });
    second = spawn([&]() -> Task<> {
        co_await notifier->wait();
        steps.emplace_back("second");
    });
    auto third = spawn([&]() -> Task<> {
        // Still gets `true` after the first waiter destroyed the notifier, so the outcome of a
        // notice may not be read from the notifier afterwards.
        steps.push_back(co_await Notifier::wait_for_any(std::array{notifier.get()}, never) ? "third" : "");
    });
    co_await yield_now();

    EventLoop::current().handle().post([&] {
        notifier->notify_now();
        steps.emplace_back("returned");
    });
    co_await first.join();
    co_await second.join();
    co_await third.join();
    // "returned" comes last because the waiters ran inside `notify_now`; "second" is absent
    // because it was cancelled before its turn.
    EXPECT_EQ(steps, (std::vector<std::string>{"first", "third", "returned"}));
}

// All waits share one timer, so a deadline that comes before those already waiting must move it.
ASYNC_TEST(Sleep, EachWaitEndsAtItsOwnDeadlineWhateverTheOrderTheyCameIn) {
    const Stopwatch stopwatch;
    std::vector<int> woken;
    double first_woken_after = 0;
    TaskGroup sleepers;
    const auto sleep_then_note = [&](int id, Duration duration) -> Task<> {
        co_await sleep_for(duration);
        if (woken.empty()) first_woken_after = stopwatch.elapsed_seconds();
        woken.push_back(id);
    };
    // The longest wait comes first, so the 10 ms one has to bring the timer forward. The 5 ms one
    // is then cancelled while it is the earliest, which must not lose the others.
    sleepers.spawn(sleep_then_note(3, 500ms));
    sleepers.spawn(sleep_then_note(1, 10ms));
    auto cancelled = spawn(sleep_then_note(0, 5ms));
    sleepers.spawn(sleep_then_note(2, 30ms));
    co_await yield_now();
    cancelled.cancel();

    co_await sleepers.join();
    EXPECT_EQ(woken, (std::vector{1, 2, 3}));
    // A timer left at the first deadline would wake nobody before 0.5 s.
    EXPECT_LT(first_woken_after, 0.4);
}

ASYNC_TEST(Timeout, GivesTheValueOrUnwindsTheTask) {
    // A deadline reckoned as the current time plus this duration would overflow.
    EXPECT_EQ(co_await with_timeout(Duration::max(), value_after(1ms, 7)), 7);

    const auto started = std::make_shared<int>();
    // Even with no time at all the task begins, and it is fully unwound before `with_timeout`
    // returns.
    EXPECT_FALSE(co_await with_timeout(0ms, hang(started)));
    EXPECT_EQ(*started, 1);
    EXPECT_EQ(started.use_count(), 1);
}

TEST(Timeout, AnExceptionComesThroughAtOnce) {
    // The other side lasts an hour here and forever below, so waiting for it before rethrowing
    // would hang.
    EXPECT_THROW(test::run(with_timeout(1h, throw_soon())), std::runtime_error);
    EXPECT_THROW(test::run(join_all(sleep_until(never), throw_soon())), std::runtime_error);
}

ASYNC_TEST(Timeout, ACancelledParentOutlivesItsBranches) {
    const auto started = std::make_shared<int>();
    bool went_on = false;
    auto parent = spawn([&]() -> Task<> {
        // The cancellation passes through two layers down to both branches. Their owners are gone
        // as soon as the parent is joined, with no polling.
        co_await with_timeout(1h, join_all(hang(started), hang(started)));
        went_on = true;
    });
    co_await eventually([&] { return *started == 2; });
    parent.cancel();
    co_await parent.join();
    EXPECT_EQ(started.use_count(), 1);
    EXPECT_FALSE(went_on);
}

ASYNC_TEST(Race, TellsWhichEndedFirst) {
    EXPECT_TRUE(co_await race(sleep_for(1ms), sleep_until(never)));
    EXPECT_FALSE(co_await race(sleep_until(never), sleep_for(1ms)));
}

TEST(Blocking, GivesTheResultOrTheExceptionOfAJobOnAnotherThread) {
    EXPECT_NE(test::run(blocking([] { return std::this_thread::get_id(); })), std::this_thread::get_id());
    // Both the job and its result can only be moved, so neither may be copied on the way to the
    // other thread and back.
    EXPECT_EQ(*test::run(blocking([value = std::make_unique<int>(3)]() mutable { return std::move(value); })),
              3);
    EXPECT_THROW(test::run(blocking([] { throw std::range_error("broken"); })), std::range_error);
}

ASYNC_TEST(Blocking, ACancelledTaskLeavesAtOnceAndTheJobIsTold) {
    std::promise<void> release;
    // Shared with the job, which outlives the task that awaited it.
    const auto told = std::make_shared<std::atomic<bool>>();
    auto job = blocking([released = release.get_future(), told](const std::stop_token& stop) {
        released.wait();
        *told = stop.stop_requested();
    });
    // The job is still blocked here and is released only on the next line; a timeout that waited
    // for it would deadlock.
    EXPECT_FALSE(co_await with_timeout(1ms, std::move(job)));
    release.set_value();
    EXPECT_TRUE(co_await eventually([&] { return told->load(); }));
}

ASYNC_TEST(Blocking, SlowJobsDoNotHoldEachOtherUp) {
    // Each job blocks until all 20 have arrived, so running fewer than 20 at once would hang the
    // test.
    const auto all_running = std::make_shared<std::latch>(20);
    std::vector<Task<>> jobs;
    for (int i = 0; i < 20; ++i) jobs.push_back(blocking([all_running] { all_running->arrive_and_wait(); }));
    co_await join_all(std::move(jobs));
}

ASYNC_TEST(Blocking, JobsOfOneQueueTakeTurnsInTheirOrder) {
    struct Turns {
        std::mutex mutex;
        int running = 0;
        int overlaps = 0;
        std::vector<int> order;
    };
    const auto turns = std::make_shared<Turns>();
    const auto queue = std::make_shared<SerialQueue>();
    std::vector<Task<>> jobs;
    for (int i = 0; i < 8; ++i) {
        jobs.push_back(blocking(
            [turns, i] {
                {
                    const std::scoped_lock lock(turns->mutex);
                    // Adds the number of jobs already running: 0 for a job alone, 1 for a second
                    // beside it.
                    turns->overlaps += turns->running++;
                    turns->order.push_back(i);
                }
                // Sleeps without the lock; holding it would hide an overlap that the queue let
                // through.
                std::this_thread::sleep_for(2ms);
                const std::scoped_lock lock(turns->mutex);
                --turns->running;
            },
            queue));
    }
    co_await join_all(std::move(jobs));
    EXPECT_EQ(turns->overlaps, 0);
    EXPECT_THAT(turns->order, testing::ElementsAre(0, 1, 2, 3, 4, 5, 6, 7));
}

}  // namespace
}  // namespace orva
