/*
 * Tests the edit tool on a file named `f`: what it replaces, the report it prints, and the calls
 * it refuses. The report carries a count and digests of the text before and after, and is parsed
 * again to show that nothing in it gets lost.
 */
#include "tools/edit.h"

#include "tests/support/sample_files.h"
#include "tests/tools/tool_call.h"

namespace orva {
namespace {

using namespace test;
using namespace testing;

// `replace_all` is sent as null when left out, which has to count as false.
Json edit_of(std::string_view from, std::string_view to, Json replace_all = nullptr) {
    return {{"file_path", "f"}, {"old_string", from}, {"new_string", to}, {"replace_all", replace_all}};
}

TEST(EditTool, Replaces) {
    // Matches are taken from the left without overlap, so "aa" occurs once in "aaa" and is not
    // ambiguous. New text is not searched again, or "a" to "aa" would never end. An empty old
    // string matches between characters, not bytes: "ñ€" has 3 such places though it is 5 bytes
    // long.
    const struct {
        std::string_view before;
        Json arguments;
        std::string_view after;
        std::string_view count;
    } cases[] = {
        {"one\r\ntwo\r\n", edit_of("two", "2"), "one\r\n2\r\n", "1 replacement"},
        {"aaa", edit_of("aa", "b"), "ba", "1 replacement"},
        {"a a a", edit_of("a", "aa", true), "aa aa aa", "3 replacements"},
        {"", edit_of("", "new"), "new", "1 replacement"},
        {"ñ€", edit_of("", "-", true), "-ñ-€-", "3 replacements"},
    };
    for (const auto& [before, arguments, after, count] : cases) {
        put_files({{"f", before}});
        const std::string output = output_of(*make_edit_tool(), arguments);
        EXPECT_EQ(output, fmt::format("Edited f ({})\nsha256: {} -> {}", count, edit_digest(before),
                                      edit_digest(after)));
        EXPECT_EQ(content_of("f"), after);
        // The cases have either 1 or 3 replacements, so the text of the count is enough to tell
        // the number.
        EXPECT_EQ(read_edit_report(output), (EditReport{.replacements = count == "1 replacement" ? 1u : 3u,
                                                        .digest_before = edit_digest(before),
                                                        .digest_after = edit_digest(after)}));
    }
}

TEST(EditTool, AReportReadsBackAlsoFromOlderVersionsAndOddNames) {
    EXPECT_EQ(read_edit_report("Edited f (2 replacements)"), EditReport{.replacements = 2});
    // The file name itself contains "(1 replacement)" and a line break, yet the count read back
    // must be the real one, 4.
    EXPECT_EQ(
        read_edit_report(edit_report("a (1 replacement)\nb", 4, "x", "y")),
        (EditReport{.replacements = 4, .digest_before = edit_digest("x"), .digest_after = edit_digest("y")}));
    for (const std::string_view output : {"old_string not found in f", "Edited f (many replacements)", ""})
        EXPECT_EQ(read_edit_report(output), std::nullopt) << output;
}

TEST(EditTool, ARefusalLeavesTheFileAlone) {
    const auto edit = make_edit_tool();
    // `f` does not exist yet. The strings are equal as well, but the missing file is reported
    // first.
    EXPECT_EQ(error_of(*edit, edit_of("a", "a")), "File not found: f");

    // Line ends are not adapted, so "a\nb" is not found in "a\r\nb". The text "true" is not the
    // boolean, so two matches are still refused.
    const struct {
        std::string_view content;
        Json arguments;
        std::string_view error;
    } cases[] = {
        {"a", {{"file_path", "f"}, {"old_string", "a"}}, "Missing required argument: new_string"},
        {"a", edit_of("b", "b"), "old_string and new_string must differ"},
        {"a\r\nb", edit_of("a\nb", "c", true), "old_string not found in f"},
        {"a\xF1", edit_of("a", "b"), "Failed to read f: stream did not contain valid UTF-8"},
        {"a a", edit_of("a", "b", "true"),
         "Found 2 occurrences of old_string in f. Use replace_all=true or provide more surrounding context."},
    };
    for (const auto& [content, arguments, error] : cases) {
        put_files({{"f", content}});
        EXPECT_EQ(error_of(*edit, arguments), error);
        EXPECT_EQ(content_of("f"), content);
    }
}

}  // namespace
}  // namespace orva
