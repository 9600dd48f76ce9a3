/*
 * Builds system prompts from JSON agent definitions, a tool registry and options, and compares the
 * whole text, since the order of sections and the blank lines between them are part of the result.
 * The fixture registers two tools and stores the tested definition under "a"; tests write project
 * files and skills to disk before they build. Options persist between builds of one test, so a
 * later expectation may rest on an earlier setting.
 */
#include "runtime/prompt/system_prompt.h"

#include "core/folders.h"
#include "learning/skill_store.h"
#include "platform/files.h"
#include "tests/support/async_test.h"

namespace orva {
namespace {

using namespace testing;
using test::must;

struct SystemPrompt : Test {
    SystemPrompt() {
        // "limit" has no description and isn't required, so the prompt repeats its name as the
        // description and leaves out "requerido".
        add_tool("read", R"({"required": ["path"], "properties": {
            "path": {"description": "Ruta"}, "limit": {"type": "integer"}}})");
        // A tool without parameters gets no parameter heading. It is registered second and is
        // listed second.
        add_tool("ping", "{}");
    }

    void add_tool(std::string name, std::string_view parameters) {
        tools.register_tool(make_blocking_tool({std::move(name), "Hace algo", must(parse_json(parameters))},
                                               [](const Json&) { return ""; }));
    }

    std::string build(std::string_view agent) {
        // Replaces the definition of "a" whatever options.agent_id says, so a test can ask for an
        // agent that isn't defined.
        agents["a"] = must(parse_json(agent));
        return test::run(build_system_prompt(agents, tools, options));
    }

    // An empty definition is still listed among the agents, by its id, with the default icon and
    // an empty description.
    AgentDefinitions agents{{"b", Json::object()}};
    ToolRegistry tools;
    PromptBuildOptions options{.agent_id = "a"};
};

TEST_F(SystemPrompt, HasEverySectionInOrder) {
    must(write_file(".orva.md", "\n Notas \n"));
    must(write_file("AGENTS.md", "Reglas"));
    must(create_folders(skills_dir()));
    // The list shows a skill's first line, without its carriage return.
    must(write_file(skills_dir() / "cocinar.md", "Primera línea\r\nSegunda"));
    options = {.agent_id = "a",
               .session_id = "s1",
               .workspace = ".",
               .open_workspaces = {{"w", "/raíz"}},
               .state = {.status_part = "Estado", .profile_part = "Perfil"}};

    // The null includeAgents counts as on, whereas false drops the apps. Permissions come out
    // sorted by tool name, not in the order given, and the number 3, being no known permission, is
    // shown as auto. Parameters are sorted by name as well, "limit" before "path".
    EXPECT_EQ(build(R"({"name": "Ana", "icon": "⭐", "description": "Ayuda", "systemPrompt": "Sé útil",
                        "contextInjection": {"enabled": true, "includeAgents": null, "includeApps": false},
                        "toolPermissions": {"write": "deny", "bash": "ask", "read": 3}})"),
              R"(# ⭐ Ana — Ayuda

Sé útil

## ██ HERRAMIENTAS DISPONIBLES

### `read`
Hace algo
**Parámetros:**
  - limit (integer): limit
  - path (string, requerido): Ruta

### `ping`
Hace algo



═══════════════════════════════════════
📋 CONTEXTO DEL SISTEMA
📋 AGENTES:
⭐ Ana — Ayuda
🤖 b — )"
              R"(

📂 WORKSPACES ABIERTOS:
📁 w — /raíz

🆔 SESIÓN: "Ana"
ID: s1
📁 DIRECTORIO DE SESIÓN: `.orva/sessions/s1/`
Documenta tu trabajo ahí: `strategy.md` al iniciar, `research_notes.md` mientras investigas, )"
              R"(`walkthrough.md` al cerrar. Nunca archivos vacíos.
═══════════════════════════════════════

## ██ MEMORIA DEL PROYECTO
Notas

## Reglas del proyecto (AGENTS.md)
Reglas

## ██ SKILLS APRENDIDOS
- **cocinar** — Primera línea

## ██ RESTRICCIONES
Las siguientes tools tienen permisos restringidos:
🔶 `bash`: ask
🟢 `read`: auto
🔴 `write`: deny

Estado

Perfil)");

    // The workspace is still set, yet a guest's prompt holds no project notes, rules or skills;
    // just the state parts remain.
    options.owner_key = "guest:x";
    EXPECT_EQ(build(R"({"allowedTools": []})"), "Estado\n\nPerfil");
    // No definition has this id, so the one that build stores under "a" goes unused and no tools
    // are listed.
    options.agent_id = "unknown";
    EXPECT_EQ(build("{}"), "Estado\n\nPerfil");
}

TEST_F(SystemPrompt, LeavesOutWhatIsMissingOrOfTheWrongType) {
    // The systemPrompt key brings in the heading even when its text is empty; a name that isn't a
    // string falls back to "Agente".
    EXPECT_EQ(build(R"({"systemPrompt": "", "name": 1, "allowedTools": []})"), "# 🤖 Agente — ");
    // Without systemPrompt the name alone brings no heading. In the list of tools the number is
    // skipped and "ping" kept; "yes" doesn't enable the context, and an array of permissions is
    // ignored.
    EXPECT_EQ(build(R"({"name": "Ana", "allowedTools": [1, "ping"], "contextInjection": {"enabled": "yes"},
                        "toolPermissions": ["deny"]})"),
              "## ██ HERRAMIENTAS DISPONIBLES\n\n### `ping`\nHace algo");
    // With all its parts switched off, the context leaves no empty frame behind.
    EXPECT_EQ(build(R"({"allowedTools": [], "contextInjection": {
        "enabled": true, "includeAgents": false, "includeApps": false, "includeSessionInfo": false}})"),
              "");
    // Flags left out count as on. An unnamed agent without a session id gets "Agent" and a
    // placeholder for the id.
    EXPECT_THAT(
        build(R"({"contextInjection": {"enabled": true}})"),
        AllOf(HasSubstr("📱 APPS DEL SISTEMA:\n"), HasSubstr("\"Agent\"\nID: <se asigna al crear>\n")));
}

TEST_F(SystemPrompt, ListsTheFirstFiveReadableSkills) {
    // A folder whose name ends in ".md" must not be taken for a skill.
    must(create_folders(skills_dir() / "0.md"));
    // "1.MD" and "2.txt" lack the exact extension. Of the six left, "8" falls beyond the limit of
    // five.
    for (const auto* name : {"1.MD", "2.txt", "3.md", "4.md", "5.md", "6.md", "7.md", "8.md"}) {
        must(write_file(skills_dir() / name, ""));
    }
    // A byte that is no valid UTF-8 is replaced by U+FFFD, and the skill stays in the list.
    must(write_file(skills_dir() / "3.md", "\xFF"));
    // Skills are on disk, but without a workspace they aren't listed.
    EXPECT_EQ(build(R"({"allowedTools": []})"), "");
    options.workspace = ".";
    EXPECT_EQ(build(R"({"allowedTools": []})"),
              "## ██ SKILLS APRENDIDOS\n- **3** — \uFFFD\n- **4** — \n- **5** — \n- **6** — \n- **7** — ");
}

// An installed skill, like a learned one, opens with its front matter: the model is told its description, as
// the list of skills reads it: from the front matter, closed or not, or else from a row below it.
TEST_F(SystemPrompt, SaysWhatEachSkillIsFor) {
    // Installed first but listed last: the skills come out by name.
    must(install_skill_document("https://a/pdf.md", "---\nname: pdf\ndescription: Lee PDF\n---\n# PDF\n"));
    must(write_file(skills_dir() / "abierto.md", "---\r\nname: abierto\r\ndescription: Sin cierre\r\n"));
    must(write_file(skills_dir() / "mudo.md", "---\nname: mudo\n---\ndescription: del cuerpo\n"));
    options.workspace = ".";
    EXPECT_EQ(
        build(R"({"allowedTools": []})"),
        "## ██ SKILLS APRENDIDOS\n- **abierto** — Sin cierre\n- **mudo** — del cuerpo\n- **pdf** — Lee PDF");
}

}  // namespace
}  // namespace orva
