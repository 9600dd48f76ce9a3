/*
 * Exercises the SQLite memory store from end to end: entries go in through store(), come back
 * through recall, search and the listings, and are mostly compared as a line of ids in the order
 * returned. The fixture holds two connections to one file: memory is the backend under test, while
 * raw alters rows or drops the table behind its back. Entries built here without a timestamp, kind
 * or score have 0, Episodic and 0, so tests that leave these out rely on ties falling back to the
 * order of storing.
 */
#include "memory/sqlite_backend.h"

#include "platform/files.h"
#include "support/record.h"
#include "support/text.h"
#include "tests/support/async_test.h"

namespace orva {
namespace {

using namespace testing;
using test::must;
using test::run;

std::string ids(const MemoryResult<std::vector<MemoryEntry>>& entries) {
    std::vector<std::string> found;
    for (const auto& entry : must(entries)) found.push_back(entry.id);
    return join(found, " ");
}

struct SqliteBackend : Test {
    void store(MemoryEntry entry) { must(run(memory->store(std::move(entry)))); }

    std::string recall(RecallQuery query) {
        std::vector<MemoryEntry> entries;
        for (const auto& scored : must(run(memory->recall(std::move(query)))))
            entries.push_back(scored.entry);
        return ids(entries);
    }

    // at() throws on an empty table, so a lost row fails the test instead of reading past the end.
    MemoryEntry only_entry() { return must(run(memory->list_all())).at(0); }

    // Must stay above raw: members are built in order, and opening the backend is what creates the
    // folder "new" and the table.
    std::shared_ptr<SqliteMemoryBackend> memory = must(run(open_memory_db("new/memory.db")));
    sqlite::Connection raw = must(sqlite::Connection::open("new/memory.db"));
};

TEST_F(SqliteBackend, KeepsEveryFieldAcrossAReopening) {
    MemoryEntry entry{.id = "a",
                      .kind = MemoryKind::Code,
                      .content = "uno dos tres",
                      .metadata = {{"title", "\"ñ\""}},
                      .timestamp = 1'700'000'000'123,
                      .score = 0.7F,
                      .owner = "ana"};
    // Same id as the entry below, which has to replace this one whole, score included.
    store({.id = "a", .content = "replaced", .score = 9});
    store(entry);

    memory = must(run(open_memory_db("new/memory.db")));
    // The entry was stored without an embedding, and store() fills one in from the content.
    entry.embedding = embed_text_512(entry.content);
    EXPECT_THAT(must(run(memory->list_all())), ElementsAre(entry));
}

TEST_F(SqliteBackend, RecallOrdersBySimilarityThenScoreThenAge) {
    store({.id = "old", .content = "tea", .score = 1});
    store({.id = "newer", .content = "milk", .score = 1});
    store({.id = "similar", .content = "black coffee", .score = 1});
    store({.id = "unscored", .content = "black coffee"});
    store({.id = "unrelated", .content = "water"});
    store({.id = "useful", .content = "juice", .score = 1.1F});

    // Both "black coffee" entries match and rank by score; for the others the relevance is 0, so
    // 1.1 comes before 1 and 1 before 0. "old" and "newer" tie on everything, timestamp included,
    // and keep the order of storing.
    EXPECT_EQ(recall({.text = "coffee"}), "similar unscored useful old newer unrelated");
    EXPECT_EQ(recall({.text = "coffee", .limit = 2}), "similar unscored");
    EXPECT_EQ(recall({.text = "coffee", .limit = 0}), "");

    const auto relevant = must(run(memory->recall({.text = "coffee", .min_relevance = 0.5F})));
    EXPECT_EQ(relevant.back().entry.id, "unscored");
    // Two words of equal weight give each 1/√2, and the query has its whole weight on one of them.
    EXPECT_FLOAT_EQ(relevant.back().relevance, 0.7071068F);
}

TEST_F(SqliteBackend, RecallFiltersByOwnerAndKind) {
    store({.id = "shared"});
    store({.id = "ana", .kind = MemoryKind::Code, .owner = "ana"});
    store({.id = "luis", .kind = MemoryKind::Code, .owner = "luis"});
    store({.id = "guest", .owner = "guest"});

    EXPECT_EQ(recall({}), "shared ana luis guest");
    // Recall for an owner adds the entries that have no owner; list_visible_to, tested below, does
    // not.
    EXPECT_EQ(recall({.owner = "ana"}), "shared ana");
    EXPECT_EQ(recall({.kind = MemoryKind::Code}), "ana luis");
    EXPECT_EQ(recall({.owner = "ana", .kind = MemoryKind::Code}), "ana");
    // A guest's entries are those whose owner is the literal name "guest".
    EXPECT_EQ(recall({.without_guests = true}), "shared ana luis");
}

TEST_F(SqliteBackend, AnOwnerSeesAndForgetsOnlyWhatIsStoredUnderIt) {
    store({.id = "shared", .timestamp = 1});
    store({.id = "ana", .timestamp = 2, .owner = "ana"});
    store({.id = "luis", .timestamp = 3, .owner = "luis"});
    store({.id = "guest", .timestamp = 4, .owner = "guest"});

    // No owner means no restriction here, so even the entries of guests are listed.
    EXPECT_EQ(ids(run(memory->list_visible_to(std::nullopt))), "shared ana luis guest");
    EXPECT_EQ(ids(run(memory->list_visible_to("ana"))), "ana");
    EXPECT_EQ(ids(run(memory->list_visible_to("guest"))), "guest");
    EXPECT_EQ(ids(run(memory->list_visible_to("nadie"))), "");

    // An entry that the owner may not see is answered like an unknown id, with false and not with
    // an error.
    EXPECT_FALSE(must(run(memory->forget_visible("shared", "ana"))));
    EXPECT_FALSE(must(run(memory->forget_visible("luis", "ana"))));
    EXPECT_FALSE(must(run(memory->forget_visible("unknown", std::nullopt))));
    EXPECT_TRUE(must(run(memory->forget_visible("ana", "ana"))));
    EXPECT_TRUE(must(run(memory->forget_visible("luis", std::nullopt))));
    EXPECT_EQ(ids(run(memory->list_all())), "shared guest");
}

TEST_F(SqliteBackend, SearchIsLiteralAndIgnoresTheCaseOfAnyLetter) {
    // In a LIKE pattern % and _ are wildcards, so "100%" and "_" would find this entry too if they
    // were not taken literally. LIKE also folds only ASCII letters by default, which would miss Á
    // against á.
    store({.id = "low", .content = "Ángel tiene 100 libros"});
    store({.id = "high", .content = "ÁNGEL: 100% a_b", .score = 1});

    EXPECT_EQ(ids(run(memory->search("ánGel", 10))), "high low");
    EXPECT_EQ(ids(run(memory->search("ángel", 1))), "high");
    EXPECT_EQ(ids(run(memory->search("100%", 10))), "high");
    EXPECT_EQ(ids(run(memory->search("_", 10))), "high");
}

TEST_F(SqliteBackend, EachListingHasItsOwnOrder) {
    // This timestamp is in milliseconds, the other two are in seconds. list_all sorts by the bare
    // number, which puts this one last although it lies between the others in time.
    store({.id = "second", .timestamp = 1'700'000'002'000, .score = 3});
    store({.id = "third", .kind = MemoryKind::Code, .timestamp = 1'700'000'003, .score = 1});
    store({.id = "first", .kind = MemoryKind::Code, .timestamp = 1'700'000'001, .score = 2});

    EXPECT_EQ(ids(run(memory->list_all())), "first third second");
    // "first" is the oldest in either unit, so it is the one left out.
    EXPECT_EQ(ids(run(memory->recent(2))), "third second");
    EXPECT_EQ(ids(run(memory->top(std::nullopt, 2))), "second first");
    // With a 64-bit size, SIZE_MAX is beyond SQLite's signed integers; it has to act as no limit
    // at all.
    EXPECT_EQ(ids(run(memory->top(MemoryKind::Code, SIZE_MAX))), "first third");
}

TEST_F(SqliteBackend, HitsAndForgettingTellOfUnknownIds) {
    store({.id = "a", .score = 1});
    // A hit adds 0.1 to the score and returns the new value. For an unknown id the result is empty
    // but still a success.
    EXPECT_THAT(must(run(memory->record_hit("a"))), Optional(FloatEq(1.1F)));
    EXPECT_FLOAT_EQ(only_entry().score, 1.1F);
    EXPECT_TRUE(must(run(memory->forget("a"))));
    EXPECT_FALSE(must(run(memory->forget("a"))));
    EXPECT_EQ(must(run(memory->record_hit("a"))), std::nullopt);
}

TEST_F(SqliteBackend, MetricsCountEveryKind) {
    // SQL's AVG over no rows is NULL, which has to come out as 0.0; kinds without entries are
    // still listed.
    EXPECT_EQ(to_text(must(run(memory->metrics()))),
              R"({"avg_score":0.0,"by_kind":{"code":0,"episodic":0,"procedural":0,"semantic":0},)"
              R"("total":0,"with_embedding":0})");
    store({.id = "a", .kind = MemoryKind::Semantic, .score = 1});
    // An embedding that is given but empty is kept as none, so only "a", for which store()
    // computes one, is counted.
    store({.id = "b", .kind = MemoryKind::Code, .embedding = Embedding()});
    EXPECT_EQ(to_text(must(run(memory->metrics()))),
              R"({"avg_score":0.5,"by_kind":{"code":1,"episodic":0,"procedural":0,"semantic":1},)"
              R"("total":2,"with_embedding":1})");
}

TEST_F(SqliteBackend, ReadsWhatItCanOfForeignRows) {
    const Embedding whole = embed_text_512("a b c");
    const std::string text = to_text(whole);
    // The second value is what a reader should get; {} stands for no embedding, not for an empty
    // one. Any valid JSON list of numbers is taken, whatever its layout or length. Trailing text,
    // a missing bracket, null or nan lose the embedding but not the row.
    const std::pair<std::string, std::optional<Embedding>> embeddings[] = {
        {to_pretty_text(whole), whole},
        {"[1,-2e0]", Embedding{1, -2}},
        {"", {}},
        {"[]", {}},
        {"[1,null]", {}},
        {text + "x", {}},
        {text.substr(0, text.size() - 1), {}},
        {"[nan" + text.substr(4), {}},
    };
    store({.id = "a", .kind = MemoryKind::Code});
    // The kind is matched with its case, so 'Semantic' is unknown and reads as Episodic, and
    // metadata with a value that is not a string reads as empty.
    must(raw.execute(R"(UPDATE memory_entries SET kind = 'Semantic', metadata_json = '{"a":1}')"));
    for (const auto& [stored, expected] : embeddings) {
        must(raw.execute("UPDATE memory_entries SET embedding = ?1", {stored}));
        EXPECT_EQ(only_entry(), (MemoryEntry{.id = "a", .embedding = expected})) << stored;
        // A row without a usable embedding still has to be recalled.
        EXPECT_EQ(recall({.text = "a"}), "a");
    }
}

TEST_F(SqliteBackend, FailuresNameTheirStep) {
    // SQLite integers are signed and 64 bits wide, so the upper half of the unsigned range cannot
    // be stored.
    EXPECT_EQ(fmt::format("{}", run(memory->store({.timestamp = UINT64_MAX})).error()),
              "[Memory:sqlite_store] the timestamp is out of range");
    for (const std::string damage : {"timestamp = -1", "score = 'high'", "content = CAST(x'ff' AS TEXT)"}) {
        // Storing the same id again replaces the row damaged in the round before, so each round
        // meets one kind of damage.
        store({.id = "a"});
        must(raw.execute("UPDATE memory_entries SET " + damage));
        // Unlike a bad embedding, these fields fail the whole call. The context tells which query
        // met the row; list_all reports the one named after top.
        EXPECT_EQ(run(memory->recall({})).error().context, "sqlite_recall_row");
        EXPECT_EQ(run(memory->list_all()).error().context, "sqlite_top_row");
        EXPECT_EQ(run(memory->search("", 1)).error().context, "sqlite_search_row");
    }
    must(raw.execute("DROP TABLE memory_entries"));
    EXPECT_EQ(run(memory->forget("a")).error().context, "sqlite_forget");
    EXPECT_EQ(run(memory->record_hit("a")).error().context, "sqlite_record_hit");
    EXPECT_EQ(run(memory->metrics()).error().context, "sqlite_metrics");
}

TEST_F(SqliteBackend, UpgradesAnOlderTableAndRefusesOtherFiles) {
    // The table has no columns for an embedding or an owner. Opening it must add what is lacking
    // and keep the row, whose embedding stays empty and is not computed afterwards.
    must(must(sqlite::Connection::open("old.db")).execute_script(R"(
        CREATE TABLE memory_entries (id TEXT PRIMARY KEY, kind TEXT, content TEXT, metadata_json TEXT,
                                     timestamp INTEGER, score REAL);
        INSERT INTO memory_entries VALUES ('a', 'episodic', 'kept', '{}', 0, 0))"));
    memory = must(run(open_memory_db("old.db")));
    EXPECT_EQ(only_entry(), (MemoryEntry{.id = "a", .content = "kept"}));

    must(write_file("text.db", std::string(200, 'x')));
    EXPECT_THAT(run(open_memory_db("text.db")).error(), StartsWith("Failed to set SQLite pragmas: "));
    EXPECT_THAT(run(open_memory_db("new")).error(), StartsWith("Failed to open SQLite memory db at 'new': "));
}

TEST_F(SqliteBackend, SeveralBackendsAreMergedAndAFailingOneIsPassedOver) {
    const auto first = must(run(open_memory_db("first.db")));
    const auto second = must(run(open_memory_db("second.db")));
    must(run(first->store({.id = "low", .score = 1})));
    must(run(first->store({.id = "middle", .score = 2})));
    must(run(second->store({.id = "high", .score = 3})));
    // Breaks the fixture's own backend, which is put between the other two below, so that those
    // after it are proved to be asked as well.
    must(raw.execute("DROP TABLE memory_entries"));

    must(run(second->store({.id = "match", .content = "match", .score = 0})));

    const auto merged = [&](std::string text) {
        std::vector<std::string> found;
        // There is no must() around this call: the result is a plain list, and a backend that
        // fails simply adds nothing to it.
        for (const auto& [entry, relevance] :
             run(recall_from_backends({first, memory, second}, {.text = text, .limit = 2})))
            found.push_back(fmt::format("{} {}", entry.id, relevance));
        return join(found, ", ");
    };
    // The limit counts for the merged list, not for each backend. Without a matching text the
    // scores 3 and 2 win; with one, relevance 1 beats score 3.
    EXPECT_EQ(merged(""), "high 0, middle 0");
    EXPECT_EQ(merged("match"), "match 1, high 0");
}

}  // namespace
}  // namespace orva
