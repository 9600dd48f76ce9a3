/*
 * Runs the patch tool on real files and checks both its report and what the files hold afterwards.
 * Helpers wrap operations into a complete patch text, or make a file and a patch with one hunk for
 * it. Tables then cover where a hunk lands and when it is refused, and the remaining tests cover
 * the order of operations, failures, moves and texts that do not parse.
 */
#include "tools/apply_patch.h"

#include "tests/support/sample_files.h"
#include "tests/tools/tool_call.h"

namespace orva {
namespace {

using namespace test;
using namespace testing;

// Wraps the body in more than the markers: the blank line and the indent before the first one must
// be accepted, and the operation after the end marker must have no effect.
Json patch_of(std::string_view body) {
    return {
        {"patch_text", fmt::format("\n  *** Begin Patch\n{}\n*** End Patch\n*** Add File: ignored", body)}};
}

/// Puts `before` in the file f, and gives the patch of it with one hunk.
Json hunk_on_file(std::string_view before, std::string_view hunk) {
    put_files({{"f", before}});
    return patch_of(fmt::format("*** Update File: f\n@@\n{}", hunk));
}

TEST(ApplyPatchTool, RunsTheOperationsInOrder) {
    put_files({{"old", "x"}});
    // The update works on the file that the first operation has just made. On the way, the text
    // before the first operation, the unknown "Note" section and the "+" line after "Move to" are
    // passed over, while "two" without a "+" still becomes content. The report names the moved
    // file by its old path.
    EXPECT_EQ(output_of(*make_apply_patch_tool(),
                        patch_of("chatter\n"
                                 "*** Add File: a/new\r\n+one\r\ntwo\n+*** kept\n\n"
                                 "*** Note\nignored\n"
                                 "  *** Update File:  a/new \n@@\n-one\n+1\n@@ two\n-two\n+2\n"
                                 "*** Move to: b/moved\n+outside any hunk\n"
                                 "*** Delete File: old")),
              "Applied patch sequentially:\nA a/new\nM a/new (2 replacements)\nD old");
    EXPECT_EQ(content_of("b/moved"), "1\n2\n*** kept\n");
    for (const char* gone : {"a/new", "old", "ignored"}) EXPECT_FALSE(path_exists(gone)) << gone;
}

TEST(ApplyPatchTool, PlacesAHunk) {
    // Context narrows the place: of two lines "x", the one after "g" is changed. When the context
    // is not found, the removed lines are looked for alone and the first whole-line match is
    // taken, as in "a\nx\nx", where the first "x" changes. An inserted line takes the line end
    // used around it, so "new" gets "\r\n" there while "b" keeps its "\n".
    const struct {
        std::string_view why, before, hunk, after;
    } cases[] = {
        {"inserts between its context", "a\nb\nc\n", " a\n+new\n b", "a\nnew\nb\nc\n"},
        {"inserts before the first line", "a\n", "+new\n a", "new\na\n"},
        {"inserts after an unended line", "a\nb", " b\n+new", "a\nb\nnew"},
        {"context tells look-alikes apart", "f\nx\ng\nx\n", " g\n-x\n+y", "f\nx\ng\ny\n"},
        {"context is whole lines", "big\nx\ng\nxs\ng\nx", " g\n-x\n+y", "big\nx\ng\nxs\ng\ny"},
        {"context may be an empty line", "x\n\nx\nend\n", " \n-x\n end", "x\n\nend\n"},
        {"removes the whole line", "a\nb\nc\n", " a\n-b", "a\nc\n"},
        {"line ends are kept", "a\r\nb\nc\r\n", " a\n+new\n b\n c", "a\r\nnew\r\nb\nc\r\n"},
        {"wrong context is dropped", "a\nx\nx\n", " absent\n-x\n+y", "a\ny\nx\n"},
        {"no context: the first whole line", "axa\nx\nx\n", "-x\n+y", "axa\ny\nx\n"},
        {"not a line's text within another", "abc\nb\n", "-b\n+B", "abc\nB\n"},
        {"a line that ends in \\r\\n", "ab\r\nb\r\n", "-b\n+B", "ab\r\nB\r\n"},
        {"the last line, unended", "ab\nb", "-b\n+B", "ab\nB"},
        {"lines in a row", "xa\nb\na\nb\n", "-a\n-b\n+c", "xa\nb\nc\n"},
        {"an empty line", "a\n\nb\n", "-\n+x", "a\nx\nb\n"},
        {"nothing removed: appends", "a\n", "+b\n+c", "a\n\nb\nc"},
        {"an empty hunk", "a", "", "a"},
    };
    for (const auto& [why, before, hunk, after] : cases) {
        // Even an empty hunk counts as one replacement.
        EXPECT_EQ(output_of(*make_apply_patch_tool(), hunk_on_file(before, hunk)),
                  "Applied patch sequentially:\nM f (1 replacements)");
        EXPECT_EQ(content_of("f"), after) << why;
    }
}

TEST(ApplyPatchTool, FindsRemovedLinesOnlyAsWholeLines) {
    // In these cases the text of the removed lines, or part of it, is in the file, but not as the
    // whole lines asked for. The report names just the first removed line: for "-a" and "-b" it is
    // "a".
    const struct {
        std::string_view why, before, hunk, first_removed;
    } cases[] = {
        {"within a line", "abc\n", "-b\n+B", "b"},
        {"at a line's start", "bc\nab\n", "-b\n+B", "b"},
        {"across the end of a line", "xa\nbx\n", "-a\n-b\n+c", "a"},
        {"two lines that end in \\r\\n", "a\r\nb\r\n", "-a\n-b\n+c", "a"},
        {"an empty line after the last", "a\n", "-\n+x", ""},
    };
    for (const auto& [why, before, hunk, first_removed] : cases) {
        EXPECT_EQ(error_of(*make_apply_patch_tool(), hunk_on_file(before, hunk)),
                  fmt::format("Applied patch sequentially:\n! f (hunk not found: {})", first_removed))
            << why;
        // A refused hunk leaves the file as it was.
        EXPECT_EQ(content_of("f"), before) << why;
    }
}

TEST(ApplyPatchTool, AFailureIsAnErrorButStopsNothing) {
    put_files({{"f", "a\r\nb\r\n"}, {"folder/x", ""}});
    // Of the three hunks for f, the first could be applied but the other two fail. The file is
    // then left alone as a whole, so "a" does not become "1". The later operations still run, each
    // failing in its own way: an absent file, a folder read as a file, a move onto a folder, and a
    // path below a plain file.
    const auto report = error_of(*make_apply_patch_tool(),
                                 patch_of("*** Update File: f\n@@\n-a\n+1\n@@\n-absent\n-too\n@@\n-1\n-b\n"
                                          "*** Update File: absent\n"
                                          "*** Update File: folder\n"
                                          "*** Update File: f\n*** Move to: folder\n"
                                          "*** Delete File: absent\n"
                                          "*** Add File: f/below\n"
                                          "*** Add File: last"));
    // The system's own words after "error: " differ between platforms, so only the beginning of
    // those lines is compared.
    EXPECT_THAT(
        lines_of(report),
        ElementsAre("Applied patch sequentially:", "! f (hunk not found: absent)", "! f (hunk not found: 1)",
                    "! absent (file not found)", StartsWith("! folder (read error: "),
                    StartsWith("! f (write error: "), StartsWith("! absent (delete error: "),
                    StartsWith("! f/below (write error: "), "A last"));
    EXPECT_EQ(content_of("f"), "a\r\nb\r\n");
    EXPECT_EQ(content_of("last"), "");
}

TEST(ApplyPatchTool, AMoveOntoItselfKeepsTheFile) {
    put_files({{"d/f", "a"}});
    // Both paths name one file. A move that wrote the target and then deleted the source by
    // comparing the spelling alone would lose it.
    output_of(*make_apply_patch_tool(), patch_of("*** Update File: d/f\n*** Move to: d/../d/f\n@@\n-a\n+b"));
    EXPECT_EQ(content_of("d/f"), "b");
}

TEST(ApplyPatchTool, ATextThatDoesNotParseChangesNothing) {
    const auto tool = make_apply_patch_tool();
    // An argument that is not a string is reported as missing.
    EXPECT_EQ(error_of(*tool, {{"patch_text", 1}}), "Missing required argument: patch_text");
    EXPECT_EQ(error_of(*tool, patch_of("")), "Patch is empty — no operations to apply.");
    // These texts go in without the helper, which would add the marker whose absence is tested.
    for (const char* text : {"", "*** Add File: f"}) {
        EXPECT_EQ(error_of(*tool, {{"patch_text", text}}),
                  "Invalid patch format: Patch must start with '*** Begin Patch'");
    }
    for (const char* section : {"Add", "Update", "Delete"}) {
        // A path of spaces counts as missing. The section before it is a sound "Add File: f", and
        // the check below that f does not exist shows that the whole text is parsed before an
        // operation runs.
        EXPECT_EQ(error_of(*tool, patch_of(fmt::format("*** Add File: f\n*** {} File:  ", section))),
                  fmt::format("Invalid patch format: {} File: missing path", section));
    }
    EXPECT_FALSE(path_exists("f"));
}

}  // namespace
}  // namespace orva
