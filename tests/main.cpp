#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include <fmt/format.h>
#include <gmock/gmock.h>

#include "async/event_loop.h"
#include "platform/system.h"
#include "tests/support/daemon.h"
#include "tests/support/isolation.h"

namespace {

/// Gives each test an empty profile folder and an event loop, both of which outlive its fixture.
class FreshWorld : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo&) override {
        profile_.emplace();
        loop_.emplace();
    }

    void OnTestEnd(const testing::TestInfo&) override {
        loop_.reset();
        profile_.reset();
    }

    std::optional<orva::test::TemporaryProfile> profile_;
    std::optional<orva::EventLoop> loop_;
};

/// Ends the run when a test, with its fixture and its world, takes longer than `limit`, and names the test.
/// Under Wine all the tests of a folder share one process and ctest's limit on it, which a test that is stuck
/// would use up without a word.
class Watchdog : public testing::EmptyTestEventListener {
public:
    explicit Watchdog(std::chrono::seconds limit) : limit_(limit) {}

    ~Watchdog() override {
        {
            const std::scoped_lock lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_one();
        thread_.join();
    }

    void OnTestStart(const testing::TestInfo& test) override {
        const std::scoped_lock lock(mutex_);
        running_ = fmt::format("{}.{}", test.test_suite_name(), test.name());
        deadline_ = std::chrono::steady_clock::now() + limit_;
        ++started_;
        changed_.notify_one();
    }

    void OnTestEnd(const testing::TestInfo&) override {
        const std::scoped_lock lock(mutex_);
        running_.reset();
        changed_.notify_one();
    }

private:
    void watch() {
        std::unique_lock lock(mutex_);
        while (true) {
            changed_.wait(lock, [&] { return stopping_ || running_; });
            if (stopping_) return;
            const auto test = started_;
            if (changed_.wait_until(lock, deadline_,
                                    [&] { return stopping_ || started_ != test || !running_; }))
                continue;
            std::fflush(stdout);
            fmt::print(stderr,
                       "\n{} has not ended within {} s: it is taken for stuck, and the tests end here.\n",
                       *running_, limit_.count());
            std::fflush(stderr);
            std::_Exit(EXIT_FAILURE);
        }
    }

    const std::chrono::seconds limit_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::optional<std::string> running_;
    std::chrono::steady_clock::time_point deadline_;
    std::size_t started_ = 0;
    bool stopping_ = false;
    std::thread thread_{[this] { watch(); }};
};

}  // namespace

int main(int argc, char** argv) {
    orva::test::enter_private_network();
    orva::prepare_process();
    orva::test::Daemon::on_fault = [](const std::string& fault) { ADD_FAILURE() << fault; };
    testing::InitGoogleMock(&argc, argv);

    auto& listeners = testing::UnitTest::GetInstance()->listeners();
    Watchdog watchdog(std::chrono::seconds(ORVA_TEST_TIME_LIMIT));
    // Before the world, so that its time runs until the world is gone.
    listeners.Append(&watchdog);
    listeners.Append(new FreshWorld);
    const int failed = RUN_ALL_TESTS();
    listeners.Release(&watchdog);
    return failed;
}
