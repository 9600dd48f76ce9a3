/*
 * Checks which lines the symbol search takes for definitions in several languages, and which files
 * it looks at. The tests write small sources, run the tool through search() and compare the
 * listing, which gives path, line number and trimmed text.
 */
#include "tools/search_symbol.h"

#include "tests/support/sample_files.h"
#include "tests/tools/tool_call.h"

namespace orva {
namespace {

using namespace test;
using namespace testing;

std::string search(Json arguments) {
    return with_slashes(output_of(*make_search_symbol_tool(), std::move(arguments)));
}

// Each use is a near miss: a longer name such as años or añoñ, a keyword glued to a letter as in
// ñclass, or a plain mention. The letter ñ must therefore count as part of a word.
TEST(SearchSymbolTool, TellsDefinitionsFromUses) {
    const struct {
        std::string_view file, definition, use;
    } cases[] = {
        {"a.tsx", "export async function año(a) {", "año(a);"},
        {".rc.js", "const año = 1", "const años = año"},
        {"a.rs", "pub fn año<T>(", "fn añoñ("},
        {"a.py", "class año:", "ñclass año:"},
        {"a.go", "type año struct {", "x := año{}"},
        {"a.java", "public static List<int> año(", "return año("},
        {"b.java", "private final class año {", "new año()"},
        {"a.kt", "data class año(", "año.copy()"},
        {"a.c", "#define año 1", "#if año"},
        {"b.c", "static int * año (void)", "año(1);"},
    };
    for (const auto& [file, definition, use] : cases) {
        put_files({{file, fmt::format("{}\r\n  {}\r\n", use, definition)}});
        EXPECT_EQ(search({{"name", " año "}, {"path", file}}),
                  fmt::format("Found 1 definition(s) for año:\n{}:2: {}", file, definition));
    }
}

TEST(SearchSymbolTool, SkipsBuildFoldersAndOtherFiles) {
    const std::string text = "let $a = 1\nlet $a = 2\n";
    // The hidden .github is searched, but dist and .next are not, at the top or deeper. The
    // endings .JS and .h are passed over as well.
    put_files(
        {{".github/a.js", text}, {"dist/a.js", text}, {"d/.next/a.js", text}, {"A.JS", text}, {"a.h", text}});
    // The dollar sign has to be taken literally, though it is special in a regular expression.
    EXPECT_EQ(search({{"name", "$a"}}),
              "Found 2 definition(s) for $a:\n./.github/a.js:1: let $a = 1\n./.github/a.js:2: let $a = 2");
    EXPECT_THAT(search({{"name", "$a"}, {"limit", 1}}), StartsWith("Found 1 "));
    // Naming a build folder as the path does not open it to the search.
    EXPECT_EQ(search({{"name", "$a"}, {"path", "dist/"}}), "Found 0 definition(s) for $a:\n");
    EXPECT_EQ(error_of(*make_search_symbol_tool(), {{"name", "  "}}), "Missing required argument: name");
}

}  // namespace
}  // namespace orva
