/*
 * Runs the code search tool with the real ripgrep: the form of its results, how queries and paths
 * are handed over, and the time limit.
 */
#include <sys/stat.h>

#include "platform/environment.h"
#include "tests/support/sample_files.h"
#include "tests/support/scripts.h"
#include "tests/tools/tool_call.h"
#include "tools/code_search.h"

namespace orva {
namespace {

using namespace test;
using namespace testing;

TEST(CodeSearchWithRipgrep, GivesItsLinesWithALimitForEachFile) {
    ASSERT_TRUE(find_program("rg")) << "run scripts/setup";
    put_files({{"a", "hit\nhit\n"}, {"b", "no\nhit\n"}});
    const auto tool = make_code_search_tool();
    // The limit of 1 holds for each file, so two results come back and the second hit in `a` is
    // dropped. The order of the files is left open.
    EXPECT_THAT(lines_of(output_of(*tool, {{"query", "hit"}, {"max_results", 1}})),
                UnorderedElementsAre("Found 2 result(s):", "./a:1:hit", "./b:2:hit"));
    EXPECT_EQ(output_of(*tool, {{"query", "miss"}}), "No results found.");
    EXPECT_EQ(output_of(*tool, {{"query", "hit"}, {"path", "absent"}}), "No results found.");
    EXPECT_THAT(error_of(*tool, {{"query", "foo("}}), StartsWith("Search error: Invalid regex 'foo(': "));
    EXPECT_EQ(error_of(*tool, {{"query", 1}}), "Missing required argument: query");
}

TEST(CodeSearchWithRipgrep, NoArgumentBecomesAnOption) {
    // Both the file name and the query look like ripgrep options and must still be taken as plain
    // text.
    put_files({{"--files", "use --version\n"}});
    EXPECT_EQ(output_of(*make_code_search_tool(), {{"query", "--version"}, {"path", "--files"}}),
              "Found 1 result(s):\n1:use --version");
}

// Every user of the machine may read the arguments of a running program.
TEST(CodeSearchWithRipgrep, TheQueryIsNoArgument) {
    // Looked up before the wrapper is installed under the same name, or the wrapper could end up
    // calling itself. It writes its arguments to `asked` and then becomes the real program.
    const Path ripgrep = find_program("rg").value();
    install_script("rg", fmt::format(R"(printf '%s\n' "$@" >asked; exec '{}' "$@")", ripgrep));
    put_files({{"src/a", "clave = 4321\n"}});
    EXPECT_EQ(output_of(*make_code_search_tool(), {{"query", "clave = 43[0-9]+"}, {"path", "src"}}),
              "Found 1 result(s):\nsrc/a:1:clave = 4321");
    EXPECT_THAT(content_of("asked"), Not(HasSubstr("clave")));
    EXPECT_EQ(output_of(*make_code_search_tool(), {{"query", ""}, {"path", "src"}}),
              "Found 1 result(s):\nsrc/a:1:clave = 4321");
}

TEST(CodeSearchWithRipgrep, GivesUpAtItsTimeLimit) {
    // Opening a pipe that has no writer blocks the reader, so the search cannot end by itself.
    ASSERT_EQ(mkfifo("pipe", 0600), 0);
    EXPECT_EQ(error_of(*make_code_search_tool(50ms), {{"query", "x"}, {"path", "pipe"}}), "Search timed out");
}

}  // namespace
}  // namespace orva
