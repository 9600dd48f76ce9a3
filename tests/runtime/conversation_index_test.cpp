/*
 * Checks how the conversation index ranks, reuses and drops what it reads from a database that
 * others write. Tests insert through the fixture's separate connection and then query, so the
 * index has to notice new rows by itself. Captured log lines and a second index with a zero
 * lifetime show when it reads again and when it answers from memory.
 */
#include "runtime/prompt/conversation_index.h"

#include "platform/environment.h"
#include "platform/files.h"
#include "support/log.h"
#include "support/scope_exit.h"
#include "tests/runtime/conversation_index_fixture.h"

namespace orva {
namespace {

using namespace testing;
using test::must;
using test::run;
using ConversationIndexTest = test::ConversationIndexFixture;

auto says(const char* content) {
    return testing::Field(&ChunkRecord::content, content);
}

TEST_F(ConversationIndexTest, SearchRanksAllRowsAndReadsThemAgainOnlyWhenTheirNumberChanges) {
    set_env("ORVA_DEBUG", "1");
    const ScopeExit restore([] { unset_env("ORVA_DEBUG"); });
    const LogCapture log;
    add_chunk({.content = "tea"});
    add_chunk({.content = "black coffee"});
    // The score contains a stored byte of 90, which the fixture writes for a component such as
    // 1/√2 (0.7071 × 127 ≈ 89.8). The row without the query's word scores 0 but is still returned,
    // since k=5 leaves room.
    EXPECT_THAT(
        run(index.search("coffee", 5)),
        ElementsAre(FieldsAre(says("black coffee"), FloatEq(90.0F / 127 / 512)), FieldsAre(says("tea"), 0)));
    // Quotes and a newline in the query must be escaped in the log, while é stays readable. The
    // row count is still 2 here, so no new snapshot line may appear before this search's line.
    run(index.search("\"é\"\n", 1));
    add_chunk({.content = "coffee"});
    EXPECT_THAT(run(index.search("coffee", 1)), ElementsAre(FieldsAre(says("coffee"), _)));

    EXPECT_THAT(log.lines(), ElementsAre("index: snapshot cargado con 2 filas", _,
                                         StartsWith(R"(index.search("\"é\"\n", k=1) → 1 hits en )"),
                                         "index: snapshot cargado con 3 filas", _));
}

TEST_F(ConversationIndexTest, TellsHowTheNewestSessionEnded) {
    EXPECT_THAT(run(index.recent_session_chunks(2)), IsEmpty());
    // The three rows share one created_at, so only seq can order them; the limit keeps the last
    // two, still oldest first.
    for (const auto* content : {"one", "two", "three"}) {
        add_chunk({.session_id = "new", .created_at = 9, .content = content});
    }
    // Inserted last but dated earlier: the newest session is chosen by created_at, not by
    // insertion order.
    add_chunk({.session_id = "old", .created_at = 1});
    EXPECT_THAT(run(index.recent_session_chunks(2)), ElementsAre(says("two"), says("three")));
}

TEST_F(ConversationIndexTest, StatisticsAreReadAgainOnlyAfterTheirLifetime) {
    // Reads the same database as the fixture's index, but with a lifetime of zero its statistics
    // expire at once. After the second insert it reports 2 rows, 1 session and time 6, while the
    // other index still repeats 1, 1, 5.
    ConversationIndex impatient(index_db_path(), 0s);
    add_chunk({.created_at = 5});
    EXPECT_THAT(run(index.statistics()), FieldsAre(1, 1, 5));
    EXPECT_THAT(run(impatient.statistics()), FieldsAre(1, 1, 5));
    add_chunk({.created_at = 6});
    EXPECT_THAT(run(index.statistics()), FieldsAre(1, 1, 5));
    EXPECT_THAT(run(impatient.statistics()), FieldsAre(2, 1, 6));
}

TEST_F(ConversationIndexTest, WhatCannotBeReadIsEmpty) {
    must(write_file("text.db", std::string(200, 'x')));
    EXPECT_EQ(run(ConversationIndex("text.db").count_chunks()), 0);

    add_chunk({.content = "tea"});
    // Replaces the embedding blob with a text value. The row still exists and its content matches,
    // yet the search must leave it out.
    must(must(sqlite::Connection::open(index_db_path())).execute("UPDATE chunks SET embedding = 'text'"));
    EXPECT_THAT(run(index.search("tea", 1)), IsEmpty());
}

TEST(ConversationIndexPath, IsMovedByItsOwnVariable) {
    EXPECT_EQ(index_db_path(), must(profile_folder()) / ".orva" / "conversations" / "index.db");
    // The variable replaces the whole folder, including .orva/conversations; only the file name
    // index.db stays.
    set_env("ORVA_INDEX_DIR", "elsewhere");
    const ScopeExit restore([] { unset_env("ORVA_INDEX_DIR"); });
    EXPECT_EQ(index_db_path(), Path("elsewhere") / "index.db");
}

}  // namespace
}  // namespace orva
