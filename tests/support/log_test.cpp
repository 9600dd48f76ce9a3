/*
 * Checks that log lines stay whole across threads, that captures nest, and that a recurring
 * failure is not repeated. The captures take lines logged while they live, so the scopes below
 * decide who gets what.
 */
#include "support/log.h"

#include <thread>

#include <gmock/gmock.h>

#include "support/text.h"

namespace orva {
namespace {

using testing::ElementsAre;

TEST(Log, LinesOfSeveralThreadsStayWhole) {
    const std::string long_text(10'000, 'x');
    testing::internal::CaptureStdout();
    {
        // The threads are joined at the end of this block, before the output is read. Four threads
        // with 25 lines each make the 100 expected.
        std::vector<std::jthread> threads;
        for (int i = 0; i < 4; ++i) {
            threads.emplace_back([&] {
                for (int line = 0; line < 25; ++line) log_info("[test] {}", long_text);
            });
        }
    }
    EXPECT_EQ(count_occurrences(testing::internal::GetCapturedStdout(), "[test] " + long_text + "\n"), 100);
}

TEST(Log, TheInnermostCaptureGetsTheLines) {
    const LogCapture outer;
    {
        const LogCapture inner;
        log_info("[test] one");
        log_error("[test] {}", 2);
        EXPECT_THAT(inner.lines(LogStream::Error), ElementsAre("[test] 2"));
    }
    // The inner capture is gone, so the outer one receives again.
    log_info("[test] three");
    EXPECT_THAT(outer.lines(), ElementsAre("[test] three"));
}

TEST(Log, ARecurringFailureIsToldWhenItBeginsOrChangesAndOnceWhenItPasses) {
    const LogCapture log;
    RecurringFailure failure;
    // Tells nothing, as no failure came before.
    failure.recovered("[test] fine");
    failure.failed("[test] no route after 12 ms");
    failure.failed("[test] no route after 2015 ms");  // the same failure, though it took longer
    failure.failed("[test] refused");
    failure.recovered("[test] fine again");
    failure.recovered("[test] still fine");
    // The same text as before the recovery is told again, because the recovery ended that failure.
    failure.failed("[test] refused");
    EXPECT_THAT(log.lines(), ElementsAre("[test] no route after 12 ms", "[test] refused", "[test] fine again",
                                         "[test] refused"));
}

}  // namespace
}  // namespace orva
