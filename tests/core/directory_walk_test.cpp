#include "core/directory_walk.h"

#include "tests/support/sample_files.h"

namespace orva {
namespace {

using testing::ElementsAre;

TEST(DirectoryWalk, FinishesEachSubtreeBeforeTheNext) {
    test::put_files({{"a/x/1", ""}, {"b/x/1", ""}});
    std::vector<std::string> seen;
    walk_directory(".", {}, {}, [&](const WalkEntry& entry) {
        seen.push_back(entry.relative_text());
        EXPECT_EQ(entry.path_text(), to_utf8(entry.path()));
        return WalkStep::Continue;
    });
    EXPECT_THAT(seen, testing::AnyOf(ElementsAre("a", "b", "b/x", "b/x/1", "a/x", "a/x/1"),
                                     ElementsAre("b", "a", "a/x", "a/x/1", "b/x", "b/x/1")));
}

TEST(DirectoryWalk, EndsWhenToldTo) {
    test::put_files({{"a/1", ""}, {"b/2", ""}, {"c/3", ""}});
    const auto count_visits = [](WalkStep step, bool cancel) {
        std::stop_source stop;
        int visits = 0;
        walk_directory(".", {}, stop.get_token(), [&](const WalkEntry&) {
            if (cancel) stop.request_stop();
            return ++visits == 1 ? step : WalkStep::Continue;
        });
        return visits;
    };
    EXPECT_EQ(count_visits(WalkStep::Continue, false), 6);
    EXPECT_EQ(count_visits(WalkStep::FinishFolder, false), 3);
    EXPECT_EQ(count_visits(WalkStep::Stop, false), 1);
    EXPECT_EQ(count_visits(WalkStep::Continue, true), 1);
}

}  // namespace
}  // namespace orva
