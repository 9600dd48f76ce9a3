#include <optional>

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

}  // namespace

int main(int argc, char** argv) {
    orva::test::enter_private_network();
    orva::prepare_process();
    orva::test::Daemon::on_fault = [](const std::string& fault) { ADD_FAILURE() << fault; };
    testing::InitGoogleMock(&argc, argv);
    testing::UnitTest::GetInstance()->listeners().Append(new FreshWorld);
    return RUN_ALL_TESTS();
}
