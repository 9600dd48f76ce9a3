/*
 * Puts links, pipes, endless devices and undecodable names in the way of the file tools, which
 * must answer instead of hanging, looping or losing data.
 */
#include <sys/stat.h>

#include "tests/support/sample_files.h"
#include "tests/tools/tool_call.h"
#include "tools/apply_patch.h"
#include "tools/edit.h"
#include "tools/glob.h"
#include "tools/grep.h"
#include "tools/read.h"
#include "tools/write.h"

namespace orva {
namespace {

using namespace test;
using namespace testing;

TEST(OddFiles, SearchesPassOverLinksPipesAndBrokenNames) {
    put_files({{"d/plain", "hit"}, {"d/bad\xF1", "hit"}});
    // The link leads from d back to its parent, so a walk that followed it would go round in
    // circles.
    std::filesystem::create_directory_symlink("..", "d/cycle");
    std::filesystem::create_symlink("plain", "d/link");
    ASSERT_EQ(mkfifo("d/pipe", 0600), 0);

    // The name with a stray byte is left out by glob, while grep below shows it with U+FFFD in
    // place of the byte.
    EXPECT_EQ(output_of(*make_glob_tool(), {{"pattern", "**/*"}, {"path", "."}}), "./d/plain");
    EXPECT_THAT(lines_of(output_of(*make_grep_tool(), {{"pattern", "hit"}, {"path", "."}})),
                UnorderedElementsAre("./d/plain:1:hit", "./d/bad\uFFFD:1:hit"));
    // The pattern ^ matches even an empty line, so "No matches" means that nothing was read,
    // though the path was named outright.
    for (const char* path : {"d/pipe", "/dev/zero"}) {
        EXPECT_THAT(output_of(*make_grep_tool(), {{"pattern", "^"}, {"path", path}}),
                    StartsWith("No matches"));
    }
}

TEST(OddFiles, NoToolWaitsForAPipeOrReadsWithoutEnd) {
    ASSERT_EQ(mkfifo("pipe", 0600), 0);
    EXPECT_THAT(error_of(*make_read_tool(), {{"file_path", "pipe"}}), StartsWith("Failed to read file"));
    // Opening a pipe for writing normally blocks until a reader comes, just as reading waits for a
    // writer.
    EXPECT_THAT(error_of(*make_write_tool(), {{"file_path", "pipe"}, {"content", "x"}}),
                StartsWith("Failed to write"));
    EXPECT_THAT(
        error_of(*make_edit_tool(), {{"file_path", "pipe"}, {"old_string", "a"}, {"new_string", "b"}}),
        StartsWith("Failed to read"));
    // The device reports no useful size, so the limit has to hold while reading: it stops one byte
    // past 1048576.
    EXPECT_EQ(error_of(*make_read_tool(), {{"file_path", "/dev/zero"}}),
              "File too large (1048577 bytes). Maximum allowed: 1048576 bytes (1MB).");
}

TEST(OddFiles, AMoveOntoALinkToTheSourceKeepsIt) {
    put_files({{"source", "a"}});
    std::filesystem::create_symlink("source", "link");
    // Writing to the link changes the source itself; removing the source afterwards, as a move
    // does, would leave the link dangling.
    output_of(*make_apply_patch_tool(),
              {{"patch_text", "*** Begin Patch\n*** Update File: source\n*** Move to: link\n@@\n-a\n+b"}});
    EXPECT_EQ(content_of("link"), "b");
}

}  // namespace
}  // namespace orva
