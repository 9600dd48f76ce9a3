/*
 * Builds chat histories by hand and checks two readers of them. One lists the file changes that
 * the tool calls ask for; the other undoes the last successful edit on disk. The revert needs the
 * edit's report to tell whether the file is still as the edit left it, and refuses when it cannot
 * be sure.
 */
#include "tools/file_changes.h"

#include "tests/support/async_test.h"
#include "tests/support/sample_files.h"
#include "tools/edit.h"
#include "tools/revert_edit.h"

namespace orva {
namespace {

using namespace test;
using namespace testing;
using enum RevertFailure::Kind;

// `to` is Json so that a test can pass a value that is not text.
ToolCall edit(std::string_view from, Json to) {
    return {"call", "edit", {{"file_path", "f"}, {"old_string", from}, {"new_string", to}}};
}

Message asks(std::vector<ToolCall> calls) {
    return {.role = Role::Assistant, .tool_calls = std::move(calls)};
}

// Calls and answers all share the id "call", so several answers to one message can be told apart
// only by their order.
Message answers(std::string output) {
    return {.role = Role::Tool, .content = std::move(output), .tool_call_id = "call"};
}

/// The report of an edit of `f` from `before` into `after`.
Message edited(std::string_view before, std::string_view after, std::size_t replacements = 1) {
    return answers(edit_report("f", replacements, before, after));
}

// A report without digests, as older versions wrote it.
const Message edited_once = answers("Edited f (1 replacement)");
const ToolCall write_call{"call", "write", {{"file_path", "w"}, {"content", "text"}}};

TEST(FileChanges, ListsEditsWritesAndPatchSections) {
    // Text before the begin mark is ignored. Inside a hunk, `---` is a removed line whose text is
    // "--", not a header. Context lines are left out, and the removed lines of both hunks are
    // joined into "old\n--".
    const std::string patch =
        "-ignored\r\n*** Begin Patch\r\n  *** Update File: a.txt \r\n@@\r\n keep\r\n-old\r\n"
        "+new\r\n@@\r\n -context\r\n---\r\n*** Add File: b.txt\r\n+hello\r\n"
        "*** Delete File: c.txt\r\n*** End Patch\r\n";
    const auto changes =
        list_file_changes({new_user_message("Hola"), asks({edit("a", 5), edit("a", "b")}),
                           asks({write_call, {"call", "apply_patch", {{"patch_text", patch}}}})});
    // The edit whose new text is the number 5 and the deleted file give no entry. The history
    // holds no answers, so a call is listed without proof that it succeeded.
    EXPECT_EQ(changes, (std::vector<FileChange>{{"f", "a", "b"},
                                                {"w", std::nullopt, "text"},
                                                {"a.txt", "old\n--", "new"},
                                                {"b.txt", "", "hello"}}));
}

TEST(RevertEdit, UndoesOnlyWhatAnEditWrote) {
    // In "---" the new text "--" can start at 0 or 1, giving "x-" or "-x"; only the first has the
    // digest from before the edit. Where two edits were asked for, the one that failed or has no
    // answer is passed over and the other is undone.
    const struct {
        std::vector<Message> history;
        std::string_view file;
        std::string_view restored;
    } cases[] = {
        {{asks({edit("a", "b")}), edited("a-a", "b-b", 2)}, "b-b", "a-a"},
        {{asks({edit("x", "--")}), edited("xx", "----", 2)}, "----", "xx"},
        // Of the two readings of overlapping text, the one that gives back the file as it was.
        {{asks({edit("x", "--")}), edited("x-", "---")}, "---", "x-"},
        {{asks({edit("long", "lo")}), edited("long", "lo")}, "lo", "long"},
        {{asks({edit("a", "b"), edit("x", "y")}), edited("ay", "by"), answers("old_string not found in f")},
         "by",
         "ay"},
        {{asks({edit("a", "b"), edit("x", "y")}), answers("old_string not found in f"), edited("bx", "by")},
         "by",
         "bx"},
        {{asks({edit("a", "b")}), edited("ay", "by"), asks({edit("x", "y")})}, "by", "ay"},
    };
    for (const auto& [history, file, restored] : cases) {
        put_files({{"f", file}});
        EXPECT_TRUE(run(revert_last_edit(history))) << file;
        EXPECT_EQ(content_of("f"), restored);
    }
}

TEST(RevertEdit, LeavesTheFileAloneWhenInDoubt) {
    // Two separate places hold "b" but one replacement was reported, so the revert is refused. A
    // deletion leaves no text to find the place by. "a = 100" still contains "a = 10", but its
    // digest is no longer the one after the edit.
    const struct {
        std::vector<Message> history;
        std::string_view file;
        RevertFailure::Kind kind;
    } cases[] = {
        {{asks({edit("a", "b")}), edited("a and another b", "b and another b")},
         "b and another b",
         NotReversible},
        {{asks({edit("gone", "")}), edited("gonerest", "rest")}, "rest", NotReversible},
        {{asks({edit("long", "lo")}), edited("long", "lo")}, "long", AlreadyModified},
        // Changed by hand since, or by an edit whose report never came, which a revert would mix up.
        {{asks({edit("a = 1", "a = 10")}), edited("a = 1", "a = 10")}, "a = 100", AlreadyModified},
        {{asks({edit("v1", "v2")}), edited("v1", "v2")}, "v2-final", AlreadyModified},
        // An older version's report cannot tell the edit's text from the same text elsewhere.
        {{asks({edit("a", "b")}), edited_once}, "b", NotReversible},
        {{asks({edit("a", "b"), write_call}), edited_once}, "b", NotReversible},
        {{asks({edit("a", "b")}), answers("Tool 'edit' rejected by user")}, "b", NothingToRevert},
    };
    for (const auto& [history, file, kind] : cases) {
        put_files({{"f", file}});
        const auto reverted = run(revert_last_edit(history));
        // Ends the test on an unexpected success, as there would be no error to read below.
        ASSERT_FALSE(reverted) << file;
        EXPECT_EQ(reverted.error().kind, kind) << file;
        EXPECT_EQ(content_of("f"), file);
    }
}

}  // namespace
}  // namespace orva
