#include "learning/skill_store.h"
#include "platform/environment.h"
#include "tests/support/sample_files.h"
#include "tests/tools/tool_call.h"
#include "tools/save_to_memory.h"
#include "tools/skill.h"

namespace orva::test {
namespace {

TEST(SaveToMemory, AppendsToTheNearestFileAndNeverMakesOne) {
    const auto tool = make_save_to_memory_tool();
    EXPECT_EQ(output_of(*tool, {{"content", "a"}}), "No .orva.md found in workspace. Create one first.");
    EXPECT_EQ(error_of(*tool, {{"content", ""}}), "Error: content is required");

    put_files({{".orva.md", "\xff"}, {"deep/down/file", ""}});
    must(set_current_folder("deep/down"));
    output_of(*tool, {{"content", "uno"}});
    output_of(*tool, {{"content", "dos"}, {"section", "issues"}});
    EXPECT_EQ(content_of("../../.orva.md"), "\xff\n### bitacora\nuno\n\n### issues\ndos\n");
}

TEST(SkillTool, DescribesASkillOrNamesTheOthers) {
    ASSERT_TRUE(save_learned_skill({.name = "uno", .description = "D", .pattern = "P", .source = "s"}));
    const auto tool = make_skill_tool();
    EXPECT_EQ(output_of(*tool, {{"name", "uno"}}), "Skill: uno\nDescription: D\nPattern: P\nTools: \n---\nD");
    EXPECT_EQ(error_of(*tool, {{"name", "dos"}}), "Skill 'dos' not found. Available skills: uno");
}

}  // namespace
}  // namespace orva::test
