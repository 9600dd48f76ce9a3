/*
 * Checks the JSON file through which memories are exported and imported. Text goes through in.json
 * into the database at memory_db_path(), and from there through out.json back to text, so tests
 * can look at the file, at the stored entries or at both. Import and export take only a file name
 * and find the database themselves, which is why the fixture opens that same path. Messages for
 * the user are caught by the log, while failures come back as errors.
 */
#include "memory/transfer.h"

#include "core/folders.h"
#include "memory/sqlite_backend.h"
#include "platform/files.h"
#include "support/log.h"
#include "support/time.h"
#include "tests/support/async_test.h"

namespace orva {
namespace {

using namespace testing;
using test::must;
using test::run;

struct MemoryTransfer : Test {
    static Result<> import_text(std::string_view text) {
        must(write_file("in.json", text));
        return run(import_memories("in.json"));
    }

    static std::string export_text() {
        must(run(export_memories("out.json")));
        return must(read_file("out.json"));
    }

    std::vector<MemoryEntry> stored() { return must(run(memory->list_all())); }

    // Declared first, so that it is already listening when the database is opened and is still
    // there when it is closed.
    LogCapture log;
    std::shared_ptr<SqliteMemoryBackend> memory = must(run(open_memory_db(memory_db_path())));
};

TEST_F(MemoryTransfer, RoundTripsThroughTheFileFormat) {
    // The export is compared byte for byte, so the sorted members, the indent of two and the
    // digits all matter. 0.10000000149011612 is the float 0.1 written as a double, and
    // 0.699999988079071 is 0.7. In the database "importance" is the score, and hit_count, tags and
    // title are metadata texts.
    constexpr std::string_view file = R"([
  {
    "content": "café",
    "embedding": [
      0.10000000149011612
    ],
    "hit_count": 3,
    "id": "a",
    "importance": 0.699999988079071,
    "kind": "code",
    "owner": "ana",
    "tags": "x,y",
    "timestamp": 1700000000000,
    "title": "T"
  }
])";
    EXPECT_EQ(export_text(), "[]");
    must(import_text(file));
    EXPECT_THAT(stored(),
                ElementsAre(MemoryEntry{.id = "a",
                                        .kind = MemoryKind::Code,
                                        .content = "café",
                                        .metadata = {{"hit_count", "3"}, {"tags", "x,y"}, {"title", "T"}},
                                        .timestamp = 1'700'000'000'000,
                                        .score = 0.7F,
                                        .embedding = Embedding{0.1F},
                                        .owner = "ana"}));
    EXPECT_EQ(export_text(), file);
    const std::string database = fmt::format("(base de datos: {})", memory_db_path());
    EXPECT_THAT(log.lines(LogStream::Output),
                ElementsAre("Memoria exportada: 0 entradas → out.json " + database,
                            "Memoria importada: 1 entradas desde in.json " + database,
                            "Memoria exportada: 1 entradas → out.json " + database));
}

TEST_F(MemoryTransfer, ExportsMillisecondsUnchangedAndFillsInWhatIsMissing) {
    // Tags held as a JSON list are joined with commas, a hit_count that is no number becomes 0,
    // and an empty embedding is written as null.
    must(run(memory->store({.id = "a",
                            .metadata = {{"tags", R"(["x", "y"])"}, {"hit_count", "many"}},
                            .timestamp = 1'700'000'000'123,
                            .embedding = Embedding()})));
    EXPECT_EQ(to_text(must(parse_json(export_text()))),
              R"([{"content":"","embedding":null,"hit_count":0,"id":"a","importance":0.0,"kind":"episodic",)"
              R"("owner":null,"tags":"x,y","timestamp":1700000000123,"title":""}])");
}

TEST_F(MemoryTransfer, ImportsOlderAndLooserFiles) {
    const auto before = unix_seconds();
    must(import_text(R"([
        {"id": "a", "content": "", "kind": "pattern", "timestamp": 1, "embedding": [1, "x", 2]},
        {"id": "b", "content": "", "kind": "decision", "timestamp": 1000000000001},
        {"id": "c", "content": "text", "timestamp": -1, "tags": ["x"], "owner": "", "embedding": [], "hit_count": 0},
        {"id": "d", "content": "", "kind": "Code", "timestamp": 1000000000000}])"));

    const auto legacy = [](MemoryKind kind, const char* name, std::uint64_t timestamp) {
        return AllOf(testing::Field(&MemoryEntry::kind, kind),
                     testing::Field(&MemoryEntry::timestamp, timestamp),
                     testing::Field(&MemoryEntry::metadata, ElementsAre(Pair("legacy_kind", name))));
    };
    const auto entries = stored();
    // Entries come sorted by the bare timestamp. That "c" stands before 1000000000000 shows that
    // the time filled in is in seconds; in milliseconds it would come last.
    ASSERT_THAT(entries, ElementsAre(legacy(MemoryKind::Procedural, "pattern", 1),
                                     FieldsAre("c", MemoryKind::Semantic, "text", IsEmpty(), Ge(before), 0,
                                               embed_text_512("text"), std::nullopt),
                                     legacy(MemoryKind::Semantic, "Code", 1'000'000'000'000),
                                     legacy(MemoryKind::Episodic, "decision", 1'000'000'000'001)));
    EXPECT_EQ(entries[0].embedding, (Embedding{1, 2}));
}

// Of a memory that an import replaces, the metadata that the file has no member for stays; a kind's older
// name only while the kind does.
TEST_F(MemoryTransfer, KeepsWhatTheFileDoesNotHoldOfTheMemoryThatItReplaces) {
    const std::map<std::string, std::string> metadata = {
        {"legacy_kind", "lesson"}, {"origen", "manual"}, {"tags", "x"}, {"title", "T"}};
    must(run(memory->store({.id = "a", .kind = MemoryKind::Semantic, .metadata = metadata})));
    must(run(memory->store({.id = "b", .kind = MemoryKind::Semantic, .metadata = metadata})));
    // The format has members for tags and title, so leaving them out clears them, while "origen"
    // is unknown to it and survives. Only "b" changes its kind, from Semantic to Code, and so
    // loses "lesson".
    must(import_text(R"([{"id": "a", "content": "", "kind": "semantic", "hit_count": 2},
                         {"id": "b", "content": "", "kind": "code", "title": "U"}])"));
    const auto entries = stored();
    ASSERT_THAT(entries, SizeIs(2));
    EXPECT_THAT(entries[0].metadata,
                ElementsAre(Pair("hit_count", "2"), Pair("legacy_kind", "lesson"), Pair("origen", "manual")));
    EXPECT_THAT(entries[1].metadata, ElementsAre(Pair("origen", "manual"), Pair("title", "U")));
}

// A restore is how a damaged memory is mended: one that cannot be read is replaced whole.
TEST_F(MemoryTransfer, ReplacesAMemoryThatCannotBeRead) {
    // The damage needs a connection of its own, as an entry's timestamp is unsigned and store()
    // could not write -1.
    sqlite::Connection raw = must(sqlite::Connection::open(memory_db_path()));
    for (const std::string damage : {"timestamp = -1", "content = CAST(x'ff' AS TEXT)"}) {
        // In the second round this replaces the entry mended in the first, so both kinds of damage
        // start from a whole row.
        must(run(memory->store({.id = "a", .metadata = {{"origen", "manual"}}})));
        must(raw.execute("UPDATE memory_entries SET " + damage));
        const auto imported = import_text(R"([{"id": "a", "content": "sana", "timestamp": 5}])");
        ASSERT_TRUE(imported) << damage << ": " << imported.error();
        EXPECT_THAT(stored(), ElementsAre(testing::Field(&MemoryEntry::content, "sana"))) << damage;
    }
}

TEST_F(MemoryTransfer, SaysWhatWentWrongAndKeepsEarlierEntries) {
    EXPECT_THAT(run(import_memories("none.json")).error(), StartsWith("No se pudo leer none.json: "));
    EXPECT_THAT(run(export_memories("no/out.json")).error(), StartsWith("No se pudo escribir no/out.json: "));
    EXPECT_THAT(import_text("[").error(), StartsWith("JSON inválido: "));
    // Valid JSON that is not a list gets the same message as text that cannot be parsed.
    EXPECT_THAT(import_text("{}").error(), StartsWith("JSON inválido: "));
    EXPECT_EQ(import_text(R"([{"id": "b"}])").error(), "entrada 'b' sin 'content'");
    // Entries are stored one after the other: "a" stays although the next one fails, because its
    // id is a number and not a text. An import that fails can thus leave part of its file behind.
    EXPECT_EQ(import_text(R"([{"id": "a", "content": ""}, {"id": 1}])").error(), "entrada sin 'id'");
    // The one entry is "a"; "b" was refused for want of content.
    EXPECT_THAT(stored(), SizeIs(1));
    // The caller gets the error, and nothing is logged besides.
    EXPECT_THAT(log.lines(), IsEmpty());
}

}  // namespace
}  // namespace orva
