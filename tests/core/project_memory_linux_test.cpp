#include <filesystem>

#include "core/project_memory.h"
#include "platform/files.h"
#include "tests/support/sample_files.h"

namespace orva {
namespace {

using test::content_of;
using test::must;

// A link stands where the notes would go: none of them, the heading of a new file included, goes through it.
TEST(ProjectMemory, WritesThroughNoLink) {
    test::put_files({{"elsewhere.md", "ajeno\n"}, {"deep/file", ""}});
    std::filesystem::create_symlink("elsewhere.md", ".orva.md");
    std::filesystem::create_symlink("nowhere.md", "deep/.orva.md");
    EXPECT_EQ(find_project_memory_file("deep"), std::nullopt);

    EXPECT_EQ(append_to_project_memory(".orva.md", "- nota\n").error().kind, IoError::Kind::InvalidInput);
    EXPECT_FALSE(append_to_project_memory("deep/.orva.md", "- nota\n", "# Memoria del Proyecto\n\n"));
    EXPECT_EQ(content_of("elsewhere.md"), "ajeno\n");
    EXPECT_FALSE(path_exists("deep/nowhere.md"));

    must(append_to_project_memory("deep/new.md", "- nota\n", "# Memoria del Proyecto\n\n"));
    EXPECT_EQ(content_of("deep/new.md"), "# Memoria del Proyecto\n\n- nota\n");
}

}  // namespace
}  // namespace orva
