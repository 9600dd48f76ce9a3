/*
 * Covers the search the tool does itself when ripgrep cannot be found: which files it reads, how
 * it prints hits and how it bounds their number.
 */
#include "tools/code_search.h"

#include "platform/environment.h"
#include "tests/support/sample_files.h"
#include "tests/tools/tool_call.h"

namespace orva {
namespace {

using namespace test;
using namespace testing;

class CodeSearchWithoutRipgrep : public Test {
protected:
    // Member initialisers run before this body, so `tool` already exists when PATH changes. The
    // change matters only if ripgrep is looked up at search time.
    CodeSearchWithoutRipgrep() { set_env("PATH", "absent"); }

    std::string search(Json arguments) { return with_slashes(output_of(*tool, std::move(arguments))); }

    std::unique_ptr<Tool> tool = make_code_search_tool();
};

TEST_F(CodeSearchWithoutRipgrep, ReadsOnlySourceCode) {
    // 4 + 1,048,572 bytes are exactly one mebibyte, which is still read. One more byte in `d/over`
    // gets that file skipped, as does the invalid UTF-8 in `d/latin1`.
    const std::string full = "hit\n" + std::string(1'048'572, '.');
    put_files({{"IMAGE.PNG", "\n hit\r\n"},
               {"other.png", "hit"},
               {".env", "hit"},
               {".github/a", "hit"},
               {"target/a", "hit"},
               {"d/full", full},
               {"d/over", full + "."},
               {"d/latin1", "hit\xF1"}});
    // The skipped image extension is matched by case, so `IMAGE.PNG` is read and `other.png` is
    // not.
    EXPECT_EQ(search({{"query", "hit"}}), "Found 2 result(s):\n./IMAGE.PNG:2: hit\n./d/full:1:hit");
    // A folder or file that is skipped during a walk is searched when the path names it.
    EXPECT_EQ(search({{"query", "hit"}, {"path", "target"}}), "Found 1 result(s):\ntarget/a:1:hit");
    EXPECT_EQ(search({{"query", "hit"}, {"path", ".env"}}), "Found 1 result(s):\n.env:1:hit");
    EXPECT_EQ(search({{"query", "miss"}}), "No results found.");
}

TEST_F(CodeSearchWithoutRipgrep, LimitsTheResults) {
    put_files({{"a", repeated("hit\n", 150)}, {"b", repeated("hit\n", 150)}});
    // There are 300 hits. 500 is capped at 200, while -5 and 20.0 are not whole counts and fall
    // back to 50. The space after each number keeps 50 from matching 500.
    const std::pair<Json, std::string> cases[] = {{3, "Found 3 "},
                                                  {500, "Found 200 "},
                                                  {-5, "Found 50 "},
                                                  {20.0, "Found 50 "},
                                                  {0, "No results found."}};
    for (const auto& [limit, start] : cases) {
        EXPECT_THAT(search({{"query", "hit"}, {"max_results", limit}}), StartsWith(start));
    }
}

}  // namespace
}  // namespace orva
