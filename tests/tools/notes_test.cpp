/*
 * Runs the note and skill tools on real files and compares whole replies, or the file left behind,
 * with exact text. Bad input comes back as an error, but a workspace without a notes file gets an
 * ordinary reply.
 */
#include "core/folders.h"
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

    // The lone 0xFF byte is not valid UTF-8, so an append has to leave the bytes already there
    // alone. The second file only makes deep/down exist.
    put_files({{".orva.md", "\xff"}, {"deep/down/file", ""}});
    must(set_current_folder("deep/down"));
    output_of(*tool, {{"content", "uno"}});
    output_of(*tool, {{"content", "dos"}, {"section", "issues"}});
    // Each append starts with a newline, which ends the unfinished first line and later leaves a
    // blank one. Without a section the heading is bitacora.
    EXPECT_EQ(content_of("../../.orva.md"), "\xff\n### bitacora\nuno\n\n### issues\ndos\n");
}

TEST(SkillTool, GivesASkillsStepsAndTheToolsItListsOrNamesTheOthers) {
    // The pattern holds a line that looks like the tools heading; the list must not be read from
    // there.
    ASSERT_TRUE(save_learned_skill({.name = "uno",
                                    .description = "D",
                                    .pattern = "make\n## Tools Used",
                                    .tools = {"bash", "edit"},
                                    .source = "s"}));
    // Only the --- that closes the header may split the file; the one among the steps belongs to
    // the body.
    must(write_file(skills_dir() / "despliegue.md",
                    "---\r\nname: despliegue\r\ndescription: Sube una version\r\npattern: deploy\r\n"
                    "confidence: 1\r\nsource: installed:https://example.org/s.md\r\ncreated: 1\r\n---\r\n\r\n"
                    "## Pasos\r\n\r\n1. `git tag v2`\r\n---\r\n2. Publica la nota\r\n"));
    const auto tool = make_skill_tool();

    EXPECT_EQ(output_of(*tool, {{"name", "despliegue"}}),
              "Skill: despliegue\nDescription: Sube una version\nPattern: deploy\nTools: \n---\n"
              "## Pasos\n\n1. `git tag v2`\n---\n2. Publica la nota");
    // A pattern of two lines is folded into one at the top of the reply and kept whole in the
    // body.
    EXPECT_EQ(
        output_of(*tool, {{"name", "uno"}}),
        "Skill: uno\nDescription: D\nPattern: make ## Tools Used\nTools: bash, edit\n---\n## Description\n\nD\n\n"
        "## Pattern\n\n```\nmake\n## Tools Used\n```\n\n## Tools Used\n\nbash, edit");
    EXPECT_EQ(error_of(*tool, {{"name", "dos"}}), "Skill 'dos' not found. Available skills: despliegue, uno");
}

// A file written by hand may leave its header open; its steps are still what the agent asks for.
TEST(SkillTool, GivesTheStepsOfAFileWhoseHeaderIsNeverClosed) {
    must(create_folders(skills_dir()));
    must(write_file(skills_dir() / "abierto.md",
                    "---\nname: abierto\ndescription: D\npattern: P\nsource: s\n\n## Pasos\n\n1. Uno\n\n"
                    "## Tools Used\n\nbash\n"));
    // With no closing line, the body is all that follows the opening ---, header fields included.
    EXPECT_EQ(
        output_of(*make_skill_tool(), {{"name", "abierto"}}),
        "Skill: abierto\nDescription: D\nPattern: P\nTools: bash\n---\n"
        "name: abierto\ndescription: D\npattern: P\nsource: s\n\n## Pasos\n\n1. Uno\n\n## Tools Used\n\nbash");
}

}  // namespace
}  // namespace orva::test
