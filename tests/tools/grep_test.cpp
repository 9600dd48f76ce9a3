/*
 * Tests the grep tool on small trees: which files it reads, the line numbers it prints, its limit,
 * and large files.
 */
#include "tools/grep.h"

#include "tests/support/sample_files.h"
#include "tests/tools/tool_call.h"

namespace orva {
namespace {

using namespace test;
using namespace testing;

std::string grep(std::string_view pattern, std::string_view path, Json include = nullptr) {
    return with_slashes(
        output_of(*make_grep_tool(), {{"pattern", pattern}, {"path", path}, {"include", include}}));
}

TEST(GrepTool, FindsLinesInEveryFolder) {
    // `latin1` has a matching first line but is not valid UTF-8, so the whole file is left out.
    put_files({{"a.ts", "no\r\n  año\r\n"},
               {".git/b.js", "\n\naño"},
               {".git/target/c.rs", "año\n"},
               {"latin1", "año\n\xF1"}});
    // The 7 is no text and is ignored as a filter. `\w` has to match "ñ", and `$` has to match
    // before "\r\n".
    EXPECT_EQ(grep(R"(a\wo$)", ".", 7), "./a.ts:2:  año\n./.git/b.js:3:año\n./.git/target/c.rs:1:año");
    EXPECT_EQ(grep("año", ".", "*.{rs,js}"), "./.git/b.js:3:año\n./.git/target/c.rs:1:año");
    // The filter does not apply to a file named directly.
    EXPECT_EQ(grep("año", ".git/b.js", "*.ts"), ".git/b.js:3:año");
    EXPECT_EQ(grep("año", "absent"), "No matches found for pattern 'año' in 'absent'");
    EXPECT_THAT(error_of(*make_grep_tool(), {{"pattern", "("}, {"path", "."}}),
                StartsWith("Invalid regex pattern '(': "));
}

TEST(GrepTool, StopsAtFiftyLines) {
    put_files({{"a", repeated("x\n", 30)}, {"d/b", repeated("x\n", 30)}, {"d/e/c", "x"}});
    const auto found = lines_of(grep("^", "."));
    ASSERT_EQ(found.size(), 50);
    EXPECT_EQ(found.back(), "./d/b:20:x");
}

TEST(GrepTool, ALargeFileIsSearchedAsOneText) {
    // The first mebibyte ends inside the "ñ", and the line after it is longer than two.
    const std::string text = repeated(std::string(1023, '.') + '\n', 1023) + std::string(1021, '.') +
                             "\naño\n" + std::string(2'500'000, '.') + "\naño";
    // 1023 lines of 1024 bytes, 1021 dots, a line break and "a" make 1,048,575 bytes, so "ñ"
    // straddles the mebibyte. The bad last byte of `spoiled` must also suppress the matches found
    // long before it.
    put_files({{"large", text}, {"spoiled", text + "\xF1"}});
    EXPECT_EQ(grep("^año$", "."), "./large:1025:año\n./large:1027:año");
}

}  // namespace
}  // namespace orva
