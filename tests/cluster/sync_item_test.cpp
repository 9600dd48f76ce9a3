#include "cluster/sync_item.h"

#include "tests/support/async_test.h"

namespace orva {
namespace {

std::string ids(const SyncItems& items) {
    std::string joined;
    for (const SessionSyncItem& item : items) joined += item.id;
    return joined;
}

TEST(SyncItem, OnlyWhatIsNewOrLaterUnderTheSameOwnerIsSelected) {
    const SyncItems local{{.id = "a", .updated_at = "2"},
                          {.id = "b", .updated_at = "2"},
                          {.id = "c", .updated_at = "2"},
                          {.id = "d", .updated_at = "2", .owner = "user:x"}};
    const SyncItems incoming{{.id = "n", .updated_at = "0"},
                             {.id = "a", .updated_at = "3", .owner = "owner"},
                             {.id = "b", .updated_at = "2"},
                             {.id = "c", .updated_at = "3", .owner = "user:x"},
                             {.id = "d", .updated_at = "3"}};
    EXPECT_EQ(ids(index_sessions_by_id(local, incoming, "9")), "na");
}

TEST(SyncItem, AStampBeyondTheLatestSupersedesNothingButFillsAGap) {
    const SyncItems local{{.id = "a", .updated_at = "2"}, {.id = "b", .updated_at = "2"}};
    const SyncItems incoming{
        {.id = "a", .updated_at = "6"}, {.id = "b", .updated_at = "5"}, {.id = "n", .updated_at = "6"}};
    EXPECT_EQ(ids(index_sessions_by_id(local, incoming, "5")), "bn");
}

TEST(SyncItem, AFingerprintSelectsItsUserOrTheOwner) {
    const auto kept = [](const char* fingerprint, std::optional<std::string> owner_hash) {
        SyncItems items{{.id = "a"},
                        {.id = "b", .owner = "owner"},
                        {.id = "c", .owner = "user:x"},
                        {.id = "d", .owner = "device:x"},
                        {.id = "e", .owner = "user:"}};
        retain_sessions_for_user(items, fingerprint, owner_hash);
        return ids(items);
    };
    EXPECT_EQ(kept("x", "x"), "ab");
    EXPECT_EQ(kept("x", "o"), "c");
    EXPECT_EQ(kept("", std::nullopt), "e");
}

TEST(SyncItem, AUsersDeviceReachesItsUsersSessionsWhateverItAsksFor) {
    using Text = std::optional<std::string>;
    const auto kept = [](Text device_user, Text asked) {
        SyncItems items{{.id = "a"}, {.id = "c", .owner = "user:x"}, {.id = "d", .owner = "user:y"}};
        retain_sessions_for_caller(items, device_user, asked, "o");
        return ids(items);
    };
    EXPECT_EQ(kept("x", "y"), "c");
    EXPECT_EQ(kept("x", std::nullopt), "c");
    EXPECT_EQ(kept(std::nullopt, "y"), "d");
    EXPECT_EQ(kept(std::nullopt, "o"), "a");
    EXPECT_EQ(kept(std::nullopt, std::nullopt), "acd");
}

TEST(SyncItem, OnlyTheExactTimestampFormCounts) {
    EXPECT_TRUE(is_sync_timestamp("2025-03-04T05:06:07.089Z"));
    for (const char* text : {"", "zzz", "2025-03-04T05:06:07Z", "2025-02-30T05:06:07.089Z",
                             "2025-03-04T05:06:07.089+00:00", "2025-03-04T05:06:07.089ZZ"}) {
        EXPECT_FALSE(is_sync_timestamp(text)) << text;
    }
}

TEST(SyncItem, PushesAreCutAtTheLimit) {
    const SyncItems items{{.id = "a"}, {.id = "b"}, {.id = "c", .title = std::string(500, 'x')}, {.id = "d"}};
    const auto cut = [&](std::size_t limit) {
        std::string parts;
        for (const PushBody& body : push_bodies(items, limit)) {
            parts += fmt::format("{}{} ", body.sessions, ids(test::must(read_record<SyncItems>(body.json))));
        }
        return parts;
    };
    const std::size_t two = to_text(SyncItems{items[0], items[1]}).size();
    EXPECT_EQ(cut(two), "2ab 1c 1d ");
    EXPECT_EQ(cut(two - 1), "1a 1b 1c 1d ");
}

}  // namespace
}  // namespace orva
