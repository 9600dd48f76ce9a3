/*
 * Checks the rules by which bodies decide which sessions to exchange, without a store or a
 * network. Selection by id narrows an incoming list, `replaces` settles a single pair of copies,
 * the retain functions filter by owner, and push_bodies cuts what is left into requests. Most
 * tests reduce a list to its joined ids, so that one string shows both what was kept and in which
 * order.
 */
#include "cluster/sync_item.h"

#include "tests/support/async_test.h"

namespace orva {
namespace {

// Joins without a separator, so the tests use ids of one letter.
std::string ids(const SyncItems& items) {
    std::string joined;
    for (const SessionSyncItem& item : items) joined += item.id;
    return joined;
}

TEST(SyncItem, WhatIsNewOrStampedOtherwiseUnderTheSameOwnerIsSelected) {
    const SyncItems local{{.id = "a", .updated_at = "2"},
                          {.id = "b", .updated_at = "2"},
                          {.id = "c", .updated_at = "2"},
                          {.id = "d", .updated_at = "2", .owner = "user:x"},
                          {.id = "e", .updated_at = "2"}};
    const SyncItems incoming{
        {.id = "n", .updated_at = "0"}, {.id = "a", .updated_at = "3", .owner = "owner"},
        {.id = "b", .updated_at = "2"}, {.id = "c", .updated_at = "3", .owner = "user:x"},
        {.id = "d", .updated_at = "3"}, {.id = "e", .updated_at = "1"}};
    // "n" is unknown here and taken whatever its stamp; "a" is later, and its "owner" means the
    // same as no owner. "b" has the same stamp and content. "c" and "d" differ in owner, each in
    // one direction. "e" is selected though earlier, because its stamp differs.
    EXPECT_EQ(ids(index_sessions_by_id(local, incoming)), "nae");
}

TEST(SyncItem, ACopyThatCouldOnlyLoseTurnsNeverReplacesOneThatLosesNoneAlways) {
    const Message one = new_user_message("one"), two = new_user_message("two"), other = new_user_message("x");
    using Messages = std::vector<Message>;
    const Messages held{one, two};
    struct Case {
        const char* what;
        Messages messages;
        const char* stamp;
        // When set, a later stamp gives no right to replace; only a copy that continues the held
        // one still does.
        bool ahead;
        std::optional<std::string> owner;
        bool replaces;
    };
    // The held copy is one, two at stamp "5" under "owner". A copy that is merely the beginning of
    // it loses even at "9", and one that continues it wins even at "1". The stamp decides only
    // between equal or diverged histories, and another owner loses in any case.
    const Case cases[] = {
        {"fewer, later", {one}, "9", false, {}, false},
        {"none, later", {}, "9", false, {}, false},
        {"more, earlier", {one, two, other}, "1", false, {}, true},
        {"more, ahead", {one, two, other}, "9", true, {}, true},
        {"more, of another owner", {one, two, other}, "9", false, "user:x", false},
        {"the same, later", held, "9", false, {}, true},
        {"the same, earlier", held, "1", false, {}, false},
        {"the same, ahead", held, "9", true, {}, false},
        {"apart, later", {one, other}, "9", false, {}, true},
        {"apart, earlier", {one, other, two}, "1", false, {}, false},
        {"apart, ahead", {other}, "9", true, {}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(replaces({{c.owner, c.stamp}, c.messages}, {{"owner", "5"}, held}, c.ahead), c.replaces)
            << c.what;
    }
}

TEST(SyncItem, OfTwoCopiesThatWentApartUnderOneStampEachBodyTakesTheSameOne) {
    const Message one = new_user_message("one");
    const std::vector<Message> here{one, new_user_message("here")}, there{one, new_user_message("there")};
    const auto replaces_at = [](const std::vector<Message>& incoming, const std::vector<Message>& held,
                                std::optional<std::string> owner = {}, bool ahead = false) {
        return replaces({{std::move(owner), "5"}, incoming}, {{{}, "5"}, held}, ahead);
    };
    // Exactly one direction may replace. If both did, the two bodies would swap copies and still
    // differ; if neither did, they would stay apart. Which of the two wins is left open.
    EXPECT_NE(replaces_at(here, there), replaces_at(there, here));
    EXPECT_FALSE(replaces_at(here, here));
    // With a stamp ahead or another owner there is no tie to break, so neither direction replaces.
    EXPECT_FALSE(replaces_at(here, there, {}, true) || replaces_at(there, here, {}, true));
    EXPECT_FALSE(replaces_at(here, there, "user:x") || replaces_at(there, here, "user:x"));

    // The selection keeps a copy stamped alike exactly where it would replace the one held.
    const std::vector<Message> longer{one, new_user_message("here"), new_user_message("more")};
    const SyncItems local{{.id = "a", .updated_at = "5", .messages = here},
                          {.id = "b", .updated_at = "5", .messages = here},
                          {.id = "c", .updated_at = "5", .messages = here},
                          {.id = "d", .updated_at = "5", .messages = here},
                          {.id = "e", .updated_at = "5", .messages = here}};
    const SyncItems incoming{{.id = "a", .updated_at = "5", .messages = there},
                             {.id = "b", .updated_at = "5", .messages = here},
                             {.id = "c", .updated_at = "5", .messages = longer},
                             {.id = "d", .updated_at = "5", .messages = {one}},
                             {.id = "e", .updated_at = "5"}};
    // All stamps are equal, so content decides: "c" continues the held copy and is kept, "b" is
    // the same, "d" and "e" hold less. "a" has diverged and is kept only if the tie falls to the
    // incoming copy.
    EXPECT_EQ(ids(index_sessions_by_id(local, incoming)), replaces_at(there, here) ? "ac" : "c");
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
    // A fingerprint equal to the owner's hash selects the sessions without an owner and those
    // marked "owner", but not "user:x".
    EXPECT_EQ(kept("x", "x"), "ab");
    EXPECT_EQ(kept("x", "o"), "c");
    // With no owner hash, an empty fingerprint does not pass for the owner's; it matches just the
    // literal "user:".
    EXPECT_EQ(kept("", std::nullopt), "e");
}

TEST(SyncItem, AUsersDeviceReachesItsUsersSessionsWhateverItAsksFor) {
    using Text = std::optional<std::string>;
    const auto kept = [](Text device_user, Text asked) {
        SyncItems items{{.id = "a"}, {.id = "c", .owner = "user:x"}, {.id = "d", .owner = "user:y"}};
        retain_sessions_for_caller(items, device_user, asked, "o");
        return ids(items);
    };
    // The device's own user wins over the one asked for. Without a device user the request
    // decides, the owner's hash "o" selects the ownerless session, and asking for nobody returns
    // everything.
    EXPECT_EQ(kept("x", "y"), "c");
    EXPECT_EQ(kept("x", std::nullopt), "c");
    EXPECT_EQ(kept(std::nullopt, "y"), "d");
    EXPECT_EQ(kept(std::nullopt, "o"), "a");
    EXPECT_EQ(kept(std::nullopt, std::nullopt), "acd");
}

TEST(SyncItem, OnlyTheExactTimestampFormCounts) {
    EXPECT_TRUE(is_sync_timestamp("2025-03-04T05:06:07.089Z"));
    // The fourth has the right shape but names a day that does not exist; the others lack the
    // milliseconds, the single final Z or any date at all.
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
            // Shows a part as its count and its ids, read back from the JSON, so a cut that broke
            // the array or miscounted would be noticed.
            parts += fmt::format("{}{} ", body.sessions, ids(test::must(read_record<SyncItems>(body.json))));
        }
        return parts;
    };
    // The limit is inclusive: at the exact size of the array of "a" and "b" both fit, and one byte
    // less parts them. The long "c" travels alone and is not dropped.
    const std::size_t two = to_text(SyncItems{items[0], items[1]}).size();
    EXPECT_EQ(cut(two), "2ab 1c 1d ");
    EXPECT_EQ(cut(two - 1), "1a 1b 1c 1d ");
}

}  // namespace
}  // namespace orva
