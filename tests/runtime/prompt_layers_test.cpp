/*
 * Composes system prompts from layer configurations written as JSON and compares the complete
 * text, blank lines included. A test fills the shared context with memories, tools or a workspace
 * and then calls compose, which may be repeated with other layers or owners. Rules files and the
 * memory database are real files, written by the tests themselves.
 */
#include "runtime/prompt/prompt_layers.h"

#include "core/folders.h"
#include "memory/sqlite_backend.h"
#include "platform/files.h"
#include "support/log.h"
#include "tests/support/async_test.h"

namespace orva {
namespace {

using namespace testing;
using test::must;
using test::run;

struct PromptLayersTest : Test {
    // "Soy yo" is the agent's own prompt, used by an identity layer that names no source. The
    // owner arguments decide whose memories may appear.
    std::string compose(std::string_view layers, const std::optional<std::string>& owner_key = {},
                        const std::optional<std::string>& owner_identity = {}) {
        const auto configs = must(read_record<std::vector<PromptLayerConfig>>(layers));
        return run(
            compose_layers(build_prompt_layers(configs, owner_key, owner_identity, "Soy yo"), context));
    }

    void remember(std::vector<MemoryEntry> entries) {
        const auto memory = must(run(open_memory_db("memory.db")));
        for (auto& entry : entries) {
            // The content doubles as the id, so the entries of one test need different contents.
            entry.id = entry.content;
            must(run(memory->store(entry)));
        }
        context.memory_backends = {memory};
        // The later "té" is the assistant's, so the last user content is "café". In the ordering
        // test that memory is listed first although it is stored second.
        context.last_user_message = last_user_content(
            {new_user_message("té"), new_user_message("café"), {.role = Role::Assistant, .content = "té"}});
    }

    PromptLayerContext context;
};

TEST_F(PromptLayersTest, SectionsComeInTheOrderOfTheirPriorities) {
    must(write_file("AGENTS.md", "Sé breve"));
    remember({{.content = "té"}, {.kind = MemoryKind::Semantic, .content = "café"}});
    context.workspace = ".";
    // Covers odd schemas: Z is not an object, so its type reads "any" and its description is
    // empty, and properties given as an array produce no parameter list for ping.
    context.tools = {{"read",
                      "Lee",
                      {{"properties", {{"path", {{"type", "string"}, {"description", "Ruta"}}}, {"Z", 1}}}}},
                     {"ping", "Saluda", {{"properties", Json::array({1})}}}};

    // The layers are given as context, tools and two identities, but come out with the identities
    // first, in their given order, and context after the tools. Rules and memories appear without
    // being listed, so those layers are added by default.
    EXPECT_EQ(
        compose(R"([{"type":"context"}, {"type":"tools"}, {"type":"identity","source":"Primero"},
                          {"type":"identity"}])"),
        "Primero\n\nSoy yo\n\n"
        "## Herramientas disponibles\n\nTienes acceso a las siguientes herramientas:\n\n"
        "### `read`\nLee\n\nParámetros:\n- `Z` (any): \n- `path` (string): Ruta\n\n### `ping`\nSaluda\n\n\n\n"
        "## Reglas del proyecto (AGENTS.md)\nSé breve\n\n\n"
        "## Contexto del proyecto\n\n**Workspace:** `.`\n\n\n"
        "## Recuerdos relevantes\n\n- [Semantic] café\n- [Episodic] té\n\n");
}

TEST_F(PromptLayersTest, AnEmptySectionKeepsItsPlaceButAnAbsentOneDoesNot) {
    EXPECT_EQ(compose("[]"), "");
    // Sections are joined by a blank line, so an empty one still leaves its "\n\n" behind. A
    // disabled layer yields no section and no separator, and it also keeps the default layer of
    // its type from being added.
    EXPECT_EQ(compose(R"([{"type":"identity"}, {"type":"tools"}, {"type":"context"}])"), "Soy yo\n\n");
    EXPECT_EQ(compose(R"([{"type":"identity"}, {"type":"memory","enabled":false}])"), "Soy yo");
}

TEST_F(PromptLayersTest, MemoriesAreFilteredByTheFirstOwnerThatIsNamed) {
    remember({{.content = "a", .owner = "ana"},
              {.kind = MemoryKind::Code, .content = "l", .owner = "luis"},
              {.content = "g", .owner = "guest"}});
    const std::string of_ana = "## Recuerdos relevantes\n\n- [Episodic] a\n\n";
    const std::string of_luis = "## Recuerdos relevantes\n\n- [Code] l\n\n";

    // The owner in the layer wins, then a "user:" key, then the identity. "device:ana" names no
    // user, so in the third case the identity luis decides. With no owner at all, the entries of
    // ana and luis appear but the guest's does not.
    EXPECT_EQ(compose(R"([{"type":"memory","owner":"luis"}])", "user:ana", "ana"), of_luis);
    EXPECT_EQ(compose("[]", "user:ana", "luis"), of_ana);
    EXPECT_EQ(compose("[]", "device:ana", "luis"), of_luis);
    EXPECT_EQ(compose("[]"), "## Recuerdos relevantes\n\n- [Episodic] a\n- [Code] l\n\n");
    EXPECT_EQ(compose(R"([{"type":"memory","kind":"code"}])"), of_luis);

    const LogCapture log;
    // Kind names are matched in lower case, so "Code" is reported and the filter dropped;
    // max_results then leaves the first of the two visible entries, a. The unknown layer type is
    // skipped without failing the rest.
    EXPECT_EQ(compose(R"([{"type":"new"}, {"type":"memory","kind":"Code","max_results":1}])"), of_ana);
    EXPECT_THAT(log.lines(), ElementsAre("[warn] Unknown prompt layer type encountered, skipping",
                                         "[warn] Unknown memory kind 'Code', ignoring filter"));
}

TEST_F(PromptLayersTest, AGuestGetsNeitherMemoriesNorRules) {
    must(write_file("AGENTS.md", "Secreto"));
    remember({{.content = "café"}});
    context.workspace = ".";
    // The memory has no owner and the rules file is in the workspace, so without the guest key
    // both would show.
    EXPECT_EQ(compose(R"([{"type":"identity"}, {"type":"memory"}, {"type":"agents_md"}])", "guest:x"),
              "Soy yo");
}

TEST_F(PromptLayersTest, RulesComeFromTheFirstFileWithContentAndAreCut) {
    const auto rules = [&] { return compose(R"([{"type":"memory","enabled":false}])"); };
    const std::string heading = "## Reglas del proyecto (AGENTS.md)\n";
    context.workspace = ".";
    // An empty file counts as absent. The order of places is the workspace's AGENTS.md, the one in
    // the user's folder, then the workspace's CLAUDE.md.
    must(write_file("AGENTS.md", ""));
    must(write_file("CLAUDE.md", "tercero"));
    EXPECT_EQ(rules(), heading + "tercero\n");
    must(write_file(user_orva_dir() / "AGENTS.md", "segundo"));
    EXPECT_EQ(rules(), heading + "segundo\n");

    // One letter more makes 8192 bytes, which is exactly the limit and stays whole. With the
    // two-byte ñ the file has 8193, and a cut at 8192 would split the character, so the text ends
    // after the filler.
    const std::string filler(8191, 'x');
    must(write_file("AGENTS.md", filler + "n"));
    EXPECT_EQ(rules(), heading + filler + "n\n");
    must(write_file("AGENTS.md", filler + "ñ"));
    EXPECT_EQ(rules(),
              heading + filler + "\n\n[AVISO: AGENTS.md truncado a 8KB — el archivo es más largo]\n");

    context.workspace.reset();
    EXPECT_EQ(rules(), heading + "segundo\n");
}

}  // namespace
}  // namespace orva
