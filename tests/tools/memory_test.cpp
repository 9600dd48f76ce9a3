/*
 * Tests the memory tool over a SQLite store and without one, running the same list of commands on
 * both so that they must answer alike. A last test does the same kind of check for the code index,
 * where each call uses a new tool.
 */
#include "tools/memory.h"

#include "core/folders.h"
#include "platform/files.h"
#include "tests/support/async_test.h"
#include "tools/code_rag.h"

namespace orva {
namespace {

using test::must;
using testing::HasSubstr;
using testing::Not;
using testing::StartsWith;

// Marks an error with a prefix, so one string comparison checks both the outcome and the text.
Task<std::string> say(Tool& tool, Json arguments) {
    const auto output = co_await tool.execute(std::move(arguments), {});
    co_return output ? *output : "FAILED " + output.error();
}

// Expects an empty store and leaves one entry in it, the one about the cat. The callers build on
// that entry.
Task<> check_commands(Tool& tool) {
    EXPECT_EQ(co_await say(tool, {{"command", "top"}}), "No memories stored yet.");
    // `remember` and `title` stand in for `store` and `content`, and the kind is read without
    // regard to case: "EVENT" is stored as Episodic.
    co_await say(
        tool,
        {{"command", "remember"}, {"title", "El gato de Ángel duerme"}, {"kind", "EVENT"}, {"key", "k"}});
    co_await say(tool, {{"action", "store"}, {"content", "compilar con ninja al 100%"}});

    const std::string recalled =
        co_await say(tool, {{"command", "recall"}, {"topic", "ninja"}, {"limit", 1}});
    EXPECT_THAT(recalled,
                testing::AllOf(StartsWith("Found 1 memory(ies) for \"ninja\" (semantic):\n\n1. [20"),
                               HasSubstr("Z] compilar con")));
    // Case is ignored beyond ASCII too: "ángel" finds "Ángel".
    EXPECT_THAT(co_await say(tool, {{"command", "search"}, {"query", "ángel"}}),
                HasSubstr("Type:  Episodic\n   Score: 1.00\n"));
    // As an SQL wildcard, "%" would let "g%o" match "gato"; it has to be taken literally.
    EXPECT_EQ(co_await say(tool, {{"command", "search"}, {"query", "g%o"}}),
              "No memories found matching: g%o");
    EXPECT_THAT(co_await say(tool, {{"command", "top"}, {"kind", "fact"}}), Not(HasSubstr("gato")));
    EXPECT_THAT(co_await say(tool, {{"command", "list"}}), HasSubstr("Z] [key: k] Episodic\n   El gato"));

    // The id runs from "mem_" to the end of its line. The recall was limited to 1, so it belongs
    // to the "ninja" entry.
    const std::size_t start = recalled.find("mem_");
    const std::string id = recalled.substr(start, recalled.find('\n', start) - start);
    EXPECT_THAT(co_await say(tool, {{"command", "recordHit"}, {"id", id}}), HasSubstr("New score: 1.10"));
    EXPECT_EQ(co_await say(tool, {{"command", "forget"}, {"id", id}}), "Memory deleted: " + id);
    // An unknown id is an ordinary answer, not a failure.
    EXPECT_EQ(co_await say(tool, {{"command", "forget"}, {"id", id}}), "Memory not found: " + id);
    EXPECT_EQ(co_await say(tool, {{"command", "recordHit"}, {"id", id}}), "Memory not found: " + id);
    EXPECT_THAT(co_await say(tool, {{"command", "metrics"}}), HasSubstr("\"total\": 1,"));

    // `action` is read only when `command` is absent; an empty `command` does not fall back to it.
    EXPECT_EQ(co_await say(tool, {{"command", ""}, {"action", "top"}}),
              "FAILED Missing required argument: command");
    EXPECT_EQ(co_await say(tool, {{"command", "recall"}, {"query", " "}}),
              "FAILED Missing required argument: query/topic");
    EXPECT_THAT(co_await say(tool, {{"command", "Top"}}), StartsWith("FAILED Unknown command: Top."));
}

ASYNC_TEST(MemoryTool, WorksOnTheBackend) {
    const auto backend = must(co_await open_memory_db(memory_db_path()));
    const auto tool = make_memory_tool(backend);
    co_await check_commands(*tool);

    // Stored past the tool to fix the time: 1,705,305,909,000 milliseconds are 08:05:09 UTC on 15
    // January 2024.
    must(co_await backend->store({.id = "a", .content = "por HTTP", .timestamp = 1'705'305'909'000}));
    EXPECT_THAT(co_await say(*tool, {{"command", "list"}}), HasSubstr("2. [2024-01-15T08:05:09Z]"));

    // A second connection drops the table under the open backend, so the next command meets a real
    // database error.
    must(must(sqlite::Connection::open(memory_db_path())).execute_script("DROP TABLE memory_entries"));
    EXPECT_THAT(co_await say(*tool, {{"command", "list"}}),
                StartsWith("FAILED Memory list error: [Memory:sqlite_top] "));
}

ASYNC_TEST(MemoryTool, WorksWithoutOneAndLeavesNoFile) {
    const auto tool = make_memory_tool(nullptr);
    co_await check_commands(*tool);
    // The shared commands used up two ids and deleted one entry. The next id is still 3, so ids
    // are not given out again.
    EXPECT_EQ(co_await say(*tool, {{"command", "store"}, {"content", "x"}, {"tags", "Alpha"}}),
              "Stored as Semantic memory (volatile)\n  ID:      mem_3\n  Content: x");
    EXPECT_THAT(co_await say(*tool, {{"command", "search"}, {"query", "alpha"}}), HasSubstr("mem_3"));
    EXPECT_THAT(co_await say(*tool, {{"command", "metrics"}}),
                HasSubstr("\"by_kind\": {\n    \"episodic\": 1,\n    \"semantic\": 1\n  },"));
    // The working folder must stay empty, as nothing is kept on disk without a backend.
    EXPECT_TRUE(must(list_folder(".")).empty());
}

ASYNC_TEST(CodeRagTool, FindsWhatAnEarlierOneIndexed) {
    const Json search{{"action", "search"}, {"query", "parse header"}, {"limit", 1}};
    // Nothing is indexed yet, and that is a failure rather than an empty result.
    EXPECT_THAT(co_await say(*make_code_rag_tool(), search), StartsWith("FAILED "));

    must(write_file("lib.rs",
                    "fn add_numbers() {\n    one + two\n}\nfn parse_header() {\n    header.parse()\n}\n"));
    EXPECT_THAT(co_await say(*make_code_rag_tool(), {{"action", "index"}, {"path", "lib.rs"}}),
                StartsWith("Indexed 1 file(s) into 2"));
    EXPECT_THAT(co_await say(*make_code_rag_tool(), search),
                testing::AllOf(HasSubstr("lib.rs:4-6"), Not(HasSubstr("add_numbers"))));
    EXPECT_EQ(co_await say(*make_code_rag_tool(), {{"action", "search"}, {"query", " "}}),
              "FAILED Missing required argument: query");
}

}  // namespace
}  // namespace orva
