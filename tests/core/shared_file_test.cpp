#include "core/shared_file.h"

#include <algorithm>
#include <numeric>
#include <thread>

#include "tests/support/async_test.h"

namespace orva {
namespace {

using test::must;
using Numbers = std::vector<int>;
using Step = SharedFileError::Step;

auto adding(int number) {
    return [number](Numbers& numbers) -> SharedFileResult<> {
        numbers.push_back(number);
        return {};
    };
}

// Each writer has a file of its own, as another daemon would, so that only the lock makes them take turns.
TEST(SharedFile, EveryChangeOfWritersAtTheSameMomentIsKept) {
    constexpr int writers = 8;
    constexpr int changes = 40;
    std::vector<std::jthread> threads;
    for (int writer = 0; writer < writers; ++writer) {
        threads.emplace_back([writer] {
            const SharedFile<Numbers> file("numbers.json");
            for (int change = 0; change < changes; ++change) {
                auto add = adding(writer * changes + change);
                EXPECT_TRUE(file.change_now(add));
            }
        });
    }
    threads.clear();

    Numbers kept = must(must(read_shared_file_now<Numbers>("numbers.json")));
    std::ranges::sort(kept);
    Numbers expected(writers * changes);
    std::iota(expected.begin(), expected.end(), 0);
    EXPECT_EQ(kept, expected);
    std::vector<std::string> left;
    for (const FolderEntry& entry : must(list_folder("."))) left.push_back(to_utf8(entry.name));
    EXPECT_THAT(left, testing::UnorderedElementsAre("numbers.json", "numbers.json.lock"));
}

TEST(SharedFile, ADamagedFileIsRefusedOrSetAsideAsTheFileSays) {
    must(write_file("numbers.json", "[1,"));
    auto add = adding(7);

    const auto refused =
        SharedFile<Numbers>("numbers.json", {.damaged = DamagedFile::Refused}).change_now(add);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().step, Step::Parse);
    EXPECT_EQ(must(read_file("numbers.json")), "[1,");

    EXPECT_TRUE(SharedFile<Numbers>("numbers.json").change_now(add));
    EXPECT_EQ(must(must(read_shared_file_now<Numbers>("numbers.json"))), Numbers{7});
    EXPECT_EQ(must(read_file("numbers.json.bad")), "[1,");
}

TEST(SharedFile, AChangeThatFailsOrChangesNothingWritesNothing) {
    must(write_file("numbers.json", "[1]"));
    const SharedFile<Numbers, std::string> file("numbers.json", {},
                                                [](const SharedFileError& error) { return error.text(); });
    auto refuse = [](Numbers& numbers) -> Result<void, std::string> {
        numbers.push_back(2);
        return fail("no");
    };
    auto keep = [](Numbers&) -> Result<void, std::string> { return {}; };

    const auto refused = file.change_now(refuse);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "no");
    EXPECT_TRUE(file.change_now(keep));
    EXPECT_EQ(must(read_file("numbers.json")), "[1]");
}

TEST(SharedFile, NothingStandsForNoFileWhereTheContentMayBeNothing) {
    const SharedFile<std::optional<Numbers>> file("numbers.json");
    auto clear = [](std::optional<Numbers>& numbers) -> SharedFileResult<bool> {
        const bool was_there = numbers.has_value();
        numbers.reset();
        return was_there;
    };
    auto fill = [](std::optional<Numbers>& numbers) -> SharedFileResult<> {
        numbers.emplace(Numbers{3});
        return {};
    };

    EXPECT_FALSE(must(file.change_now(clear)));
    EXPECT_FALSE(path_exists("numbers.json"));
    must(file.change_now(fill));
    EXPECT_EQ(must(read_file("numbers.json")), to_pretty_text(Numbers{3}));
    EXPECT_TRUE(must(file.change_now(clear)));
    EXPECT_FALSE(path_exists("numbers.json"));

    // Whatever it held goes, rather than be set aside.
    must(write_file("numbers.json", "[1,"));
    EXPECT_FALSE(must(file.change_now(clear)));
    EXPECT_FALSE(path_exists("numbers.json"));
    EXPECT_FALSE(path_exists("numbers.json.bad"));
}

}  // namespace
}  // namespace orva
