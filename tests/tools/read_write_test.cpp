/*
 * Checks that the read and write tools pass bytes through unchanged, where the size limit lies,
 * and that a refused call names its reason and leaves existing files as they were.
 */
#include "tests/support/sample_files.h"
#include "tests/tools/tool_call.h"
#include "tools/read.h"
#include "tools/write.h"

namespace orva {
namespace {

using namespace test;
using namespace testing;

TEST(ReadTool, GivesBackExactlyWhatWriteWrote) {
    const auto read = make_read_tool();
    const auto write = make_write_tool();
    // The samples hold a byte order mark, CRLF, no final newline, a NUL and nothing at all. The
    // length 3 is needed, or the string would end at the NUL. All go to one path, so each write
    // must also replace the longer text before it.
    for (const std::string& content :
         {std::string("\uFEFFaño\r\nsin fin"), std::string("a\0b", 3), std::string()}) {
        // The count is in bytes: the first sample has 13 characters but 16 bytes, as the mark
        // takes three and ñ two.
        EXPECT_EQ(output_of(*write, {{"file_path", "a/b/ñ.txt"}, {"content", content}}),
                  fmt::format("Successfully wrote {} bytes to 'a/b/ñ.txt'", content.size()));
        EXPECT_EQ(output_of(*read, {{"file_path", "a/b/ñ.txt"}}), content);
    }
}

TEST(ReadTool, TakesUpToOneMebibyte) {
    // The limit itself still passes. A regular file over it is reported with its full size, not
    // with the point where reading stopped.
    put_files({{"full", std::string(1'048'576, 'x')}, {"over", std::string(1'048'580, 'x')}});
    const auto read = make_read_tool();
    EXPECT_EQ(output_of(*read, {{"file_path", "full"}}).size(), 1'048'576);
    EXPECT_EQ(error_of(*read, {{"file_path", "over"}}),
              "File too large (1048580 bytes). Maximum allowed: 1048576 bytes (1MB).");
}

TEST(ReadTool, SaysWhyItCannot) {
    put_files({{"folder/latin1", "a\xF1o"}});
    const auto read = make_read_tool();
    // An argument of the wrong type counts as missing.
    EXPECT_EQ(error_of(*read, {{"file_path", 7}}), "Missing required argument: file_path");
    EXPECT_THAT(error_of(*read, {{"file_path", "absent"}}), StartsWith("Cannot access file 'absent': "));
    EXPECT_THAT(error_of(*read, {{"file_path", "folder"}}), StartsWith("Failed to read file 'folder': "));
    EXPECT_EQ(error_of(*read, {{"file_path", "folder/latin1"}}),
              "Failed to read file 'folder/latin1': stream did not contain valid UTF-8");
}

TEST(WriteTool, SaysWhyItCannotAndChangesNothing) {
    put_files({{"folder/file", "kept"}});
    const auto write = make_write_tool();
    EXPECT_EQ(error_of(*write, Json::array()), "Missing required argument: file_path");
    // The file exists already, so a call without content must fail before the file is opened and
    // emptied.
    EXPECT_EQ(error_of(*write, {{"file_path", "folder/file"}}), "Missing required argument: content");
    EXPECT_THAT(error_of(*write, {{"file_path", "folder"}, {"content", ""}}),
                StartsWith("Failed to write to 'folder': "));
    EXPECT_THAT(error_of(*write, {{"file_path", "folder/file/below"}, {"content", ""}}),
                StartsWith("Failed to create parent directory 'folder/file': "));
    EXPECT_EQ(content_of("folder/file"), "kept");
}

}  // namespace
}  // namespace orva
