#include "async/channel.h"

#include "async/broadcast.h"
#include "async/keyed_mutex.h"
#include "async/mutex.h"
#include "async/spawn.h"
#include "async/timeout.h"
#include "async/timer.h"
#include "tests/support/async_test.h"

namespace orva {
namespace {

using testing::ElementsAre;

Task<> send_all(Sender<int> sender, std::vector<int> values) {
    for (const int value : values) co_await sender.send(value);
}

ASYNC_TEST(Channel, DeliversAllThatWasSentBeforeItClosed) {
    auto [sender, receiver] = make_channel<int>(2);
    const auto producer = spawn(send_all(std::move(sender), {1, 2, 3, 4, 5}));
    co_await sleep_for(1ms);
    EXPECT_FALSE(producer.ready()) << "a full channel holds its sender back";

    std::vector<int> received;
    while (const auto value = co_await receiver.receive()) received.push_back(*value);
    EXPECT_THAT(received, ElementsAre(1, 2, 3, 4, 5));
    EXPECT_TRUE(receiver.finished());
}

ASYNC_TEST(Channel, ALeavingReceiverFreesItsSendersAndWhatTheyQueued) {
    auto [sender, receiver] = make_channel<OneShot<int>>(1);
    auto [reply, answer] = make_one_shot<int>();
    EXPECT_TRUE(sender.try_send(std::move(reply)));

    spawn_detached([leaving = std::move(receiver)]() -> Task<> { co_await yield_now(); });
    EXPECT_FALSE(co_await sender.send({}));
    EXPECT_EQ(co_await answer.receive(), std::nullopt);
}

ASYNC_TEST(Channel, ASenderLearnsOfTheReceiversGoingButNotOfWhatItTakes) {
    auto [sender, receiver] = make_channel<int>(4);
    const auto watcher = spawn(sender.until_closed());
    EXPECT_TRUE(sender.try_send(1));
    EXPECT_EQ(co_await receiver.receive(), 1);
    co_await yield_now();
    EXPECT_FALSE(watcher.ready()) << "a value taken is no sign that the receiver went";

    spawn_detached([leaving = std::move(receiver)]() -> Task<> { co_await yield_now(); });
    co_await watcher.join();
    EXPECT_TRUE(sender.closed());
}

ASYNC_TEST(Channel, SeveralCanBeAwaitedWithoutTakingAnything) {
    auto [quiet_sender, quiet] = make_channel<int>(1);
    auto [reply, answer] = make_one_shot<int>();
    EXPECT_FALSE(co_await wait_ready(deadline_after(1ms), quiet, answer));

    spawn_detached([&]() -> Task<> { co_return reply.send(9); });
    EXPECT_TRUE(co_await wait_ready(never, quiet, answer));
    EXPECT_FALSE(quiet.ready());
    EXPECT_EQ(answer.try_receive(), 9);
}

ASYNC_TEST(Broadcast, ASlowReaderLosesTheOldestAndHoldsNobodyUp) {
    std::optional<Broadcast<int>> broadcast(std::in_place, 2);
    broadcast->send(0);
    auto fast = broadcast->subscribe();
    auto slow = broadcast->subscribe();
    for (int value = 1; value <= 5; ++value) {
        broadcast->send(value);
        EXPECT_EQ(co_await fast.receive(), value);
    }
    broadcast.reset();

    EXPECT_EQ(fast.take_lost(), 0u);
    EXPECT_EQ(co_await slow.receive(), 4);
    EXPECT_EQ(slow.take_lost(), 3u);
    EXPECT_EQ(co_await slow.receive(), 5);
    EXPECT_EQ(co_await slow.receive(), std::nullopt);
}

ASYNC_TEST(Broadcast, KeepsAllThatAWaitingReaderHasYetToTake) {
    std::optional<Broadcast<int>> broadcast(std::in_place, 2);
    auto waiting = broadcast->subscribe();
    auto away = broadcast->subscribe();
    std::vector<int> received;
    const auto reader = spawn([&]() -> Task<> {
        while (const auto value = co_await waiting.receive()) received.push_back(*value);
    });
    co_await yield_now();
    for (int value = 0; value < 5; ++value) broadcast->send(value);
    co_await yield_now();
    broadcast->send(5);
    broadcast.reset();
    co_await reader.join();

    EXPECT_EQ(received, (std::vector{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(away.try_receive(), 4);
    EXPECT_EQ(away.take_lost(), 4u);
}

ASYNC_TEST(AsyncMutex, GivesTurnsInOrderAndSkipsACancelledWaiter) {
    AsyncMutex mutex;
    std::vector<int> steps;
    const auto take_turn = [&](int id) -> Task<> {
        const auto turn = co_await mutex.lock();
        steps.push_back(id);
        co_await sleep_for(2ms);
        steps.push_back(id);
    };
    const auto first = spawn(take_turn(1));
    auto second = spawn(take_turn(2));
    const auto third = spawn(take_turn(3));
    const auto fourth = spawn(take_turn(4));
    co_await yield_now();
    second.cancel();
    co_await fourth.join();
    EXPECT_THAT(steps, ElementsAre(1, 1, 3, 3, 4, 4));
}

ASYNC_TEST(KeyedMutex, GivesTurnsByKeyAndTakesSeveralWithoutACircle) {
    KeyedMutex mutex;
    std::vector<std::string> steps;
    const auto take_turn = [&](std::vector<std::string> keys, std::string id) -> Task<> {
        const auto turn = co_await mutex.lock(std::move(keys));
        steps.push_back(id);
        co_await sleep_for(2ms);
        steps.push_back(id);
    };
    // The last two ask for the same keys in opposite orders.
    const auto first = spawn(take_turn({"a"}, "1"));
    const auto other = spawn(take_turn({"b"}, "b"));
    const auto second = spawn(take_turn({"a", "b", "a"}, "2"));
    const auto third = spawn(take_turn({"b", "a"}, "3"));
    co_await third.join();
    EXPECT_THAT(steps, ElementsAre("1", "b", "1", "b", "2", "2", "3", "3"));
}

}  // namespace
}  // namespace orva
