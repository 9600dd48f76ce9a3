/*
 * Checks the file functions on what Windows adds: long paths, file attributes, device names and
 * UTF-16 names.
 */
#include "platform/files.h"
#include "platform/windows/system_call.h"
#include "tests/support/async_test.h"

namespace orva {
namespace {

using test::must;

TEST(WindowsFiles, APathMayBeLongerThan260Characters) {
    // The relative path alone has 3 + 1 + 200 + 1 + 200 = 405 characters.
    const Path deep = Path("top") / std::string(200, 'a') / std::string(200, 'b');
    must(create_folders(deep));
    must(write_file_atomically(deep / "file", "deep", {.access = Access::Private}));
    EXPECT_EQ(must(read_file(deep / "file")), "deep");
    EXPECT_TRUE(remove_tree("top"));
}

TEST(WindowsFiles, HiddenFilesAreWrittenAndReadOnlyOnesRemoved) {
    must(create_folders("tree"));
    must(write_file("tree/file", "old"));
    ASSERT_TRUE(::SetFileAttributesW(L"tree/file", FILE_ATTRIBUTE_HIDDEN));
    // Windows refuses CREATE_ALWAYS on a hidden file unless the attribute is passed again, so a
    // simple overwrite would fail here.
    EXPECT_TRUE(write_file("tree/file", "new"));
    ASSERT_TRUE(::SetFileAttributesW(L"tree/file", FILE_ATTRIBUTE_READONLY));
    EXPECT_TRUE(remove_tree("tree"));
}

TEST(WindowsFiles, ADeviceIsNoFile) {
    EXPECT_FALSE(is_file("nul"));
    EXPECT_FALSE(read_file("nul"));
    EXPECT_FALSE(write_file("nul", "would be lost"));
}

TEST(WindowsPaths, HalfASurrogatePairStillFormatsAsUtf8) {
    // A lone 0xD800 has no UTF-8 form and becomes U+FFFD.
    EXPECT_EQ(to_generic_utf8(Path(L"a\xD800\\b")), "a\uFFFD/b");
}

}  // namespace
}  // namespace orva
