/*
 * Tests the glob matcher alone and then the tool that walks folders with it. The first table fixes
 * the pattern language, the second how a pattern and a start path combine.
 */
#include "tools/glob.h"

#include "tests/support/sample_files.h"
#include "tests/tools/tool_call.h"
#include "tools/glob_pattern.h"

namespace orva {
namespace {

using namespace test;
using namespace testing;

TEST(GlobPattern, Matches) {
    // `*` may match nothing but does not cross a slash, and `?` takes one character, so "ñ" counts
    // once. `{a,b{c,}}x` reaches "bx" by way of `b` and the empty choice. Braces with one choice
    // or no end are plain text, as are brackets, parentheses and `$`.
    const struct {
        std::string_view pattern, path;
        bool matches;
    } cases[] = {
        {"*.rs", ".rs", true},
        {"*.rs", "a.rsx", false},
        {"*.RS", "a.rs", false},
        {"*.rs", "a/b.rs", false},
        {"a?c", "añc", true},
        {"a?c", "a/c", false},
        {"**/b", "b", true},
        {"**/b", "x/y\n/b", true},
        {"**/b", "ab", false},
        {"a/**", "a/b/c", true},
        {"*.{ts,js}", "a.js", true},
        {"*.{ts,js}", "a.tsjs", false},
        {"{a,b{c,}}x", "bx", true},
        {"{a,b}", "{a,b}", true},
        {"*{a}", "x{a}", true},
        {"*{a,b", "x{a,b", true},
        {"*},{a,b}", "x},b", true},
        {"*[ab]", "xa", false},
        {"*(a|b)+$", "x(a|b)+$", true},
    };
    for (const auto& [pattern, path, matches] : cases) {
        EXPECT_EQ(GlobPattern(pattern).matches(path), matches) << pattern << " on " << path;
    }
}

TEST(GlobTool, ListsMatchingFilesSorted) {
    // `dir.ts` is a folder whose name fits `*.ts`; it must not be listed, because only files are.
    put_files({{"b.ts", ""},
               {"Z.js", ""},
               {"src/a.ts", ""},
               {"src/deep/c.ts", ""},
               {".git/d.ts", ""},
               {"dir.ts/e", ""}});
    const struct {
        std::string_view pattern, path, found;
    } cases[] = {
        {"*.{ts,js}", ".", "./Z.js\n./b.ts"},
        {"**", "src/", "src/a.ts"},
        {"**/*.ts", ".", "./.git/d.ts\n./b.ts\n./src/a.ts\n./src/deep/c.ts"},
        {"src/**/*.ts", ".", "./src/a.ts\n./src/deep/c.ts"},
        {"./src/*.ts", ".", "./src/a.ts"},
        {"*/*.ts", ".", "./.git/d.ts\n./src/a.ts"},
        {"src/**/*.ts", "src", "src/a.ts\nsrc/deep/c.ts"},
        {"./src/*.ts", "./src", "./src/a.ts"},
        {"src/", ".", "No files matching 'src/' found in '.'"},
        {"*", "absent", "No files matching '*' found in 'absent'"},
    };
    const auto glob = make_glob_tool();
    for (const auto& [pattern, path, found] : cases) {
        EXPECT_EQ(with_slashes(output_of(*glob, {{"pattern", pattern}, {"path", path}})), found) << pattern;
    }
    EXPECT_EQ(error_of(*glob, {{"pattern", "*"}}), "Missing required argument: path");
}

}  // namespace
}  // namespace orva
