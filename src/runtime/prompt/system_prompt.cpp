/*
 * Assembles the system prompt of an agent from its JSON definition, the tool registry, the
 * workspace's project files and a finished state block. A helper for each section turns its part
 * of the definition into text, and those with nothing to say give an empty string.
 * `agent_sections` calls them in prompt order, and `build_system_prompt` adds the four state parts
 * after the result. What is read from the definitions and the registry is turned into strings
 * before the one wait for the disk, since both are held only by reference.
 */
#include "runtime/prompt/system_prompt.h"

#include <algorithm>

#include "async/blocking.h"
#include "core/owner_key.h"
#include "runtime/prompt/project_files.h"
#include "runtime/prompt/sections.h"

namespace orva {
namespace {

constexpr std::string_view apps_part = R"(📱 APPS DEL SISTEMA:
💬 Sesiones — conversaciones con los agentes
🤖 Agentes — definición, herramientas y permisos de cada agente
📁 Archivos — explorar y editar los archivos del workspace
💻 Terminal — ejecutar comandos en este cuerpo
🧠 Memoria — recuerdos de largo plazo
🎓 Skills — habilidades aprendidas e instaladas
🌐 Navegador — un navegador real, controlado en vivo
🔁 Pipelines — scripts guardados, listos para ejecutar
💡 Propuestas — mejoras que esperan una decisión
🎤 Voz — dictado y lectura en voz alta
🔌 Proveedores — modelos y claves de API)";

constexpr std::string_view context_rule = "═══════════════════════════════════════";

std::string agent_list_line(const Json& agent, std::string_view default_name) {
    return fmt::format("{} {} — {}", string_member(agent, "icon").value_or("🤖"),
                       string_member(agent, "name").value_or(std::string(default_name)),
                       string_member(agent, "description").value_or(""));
}

// Without a "systemPrompt" the heading goes too, so name, icon and description alone make no
// section.
std::string identity_section(const Json& agent) {
    const auto prompt = string_member(agent, "systemPrompt");
    return prompt ? join_sections({"# " + agent_list_line(agent, "Agente"), *prompt}) : "";
}

// A property "path" of type "string" that is listed in "required" and has no description gives "
// - path (string, requerido): path". A missing type is shown as "string".
std::string tool_entry(const ToolDefinition& tool) {
    const auto required = array_member(tool.parameters, "required");
    const auto parameter_line = [&](const auto& property) {
        const auto& [name, schema] = property;
        const bool is_required = std::ranges::find(required, Json(name)) != required.end();
        return fmt::format("  - {} ({}{}): {}", name, string_member(schema, "type").value_or("string"),
                           is_required ? ", requerido" : "",
                           string_member(schema, "description").value_or(name));
    };
    return fmt::format(
        "\n### `{}`\n{}{}", tool.name, tool.description,
        list_section("\n**Parámetros:**", object_member(tool.parameters, "properties"), parameter_line));
}

// An absent "allowedTools" asks the registry for "*", an empty array for an empty list of names.
std::string tools_section(const Json& agent, const ToolRegistry& tools) {
    return list_section("## ██ HERRAMIENTAS DISPONIBLES", tools.definitions(agent_allowed_tools(agent)),
                        tool_entry);
}

// Lists the whole map, the agent whose prompt this is included. An agent without a name appears
// under its id.
std::string agents_part(const AgentDefinitions& agents) {
    return list_section("📋 AGENTES:", agents,
                        [](const auto& agent) { return agent_list_line(agent.second, agent.first); });
}

std::string workspaces_part(const std::vector<WorkspaceListing>& workspaces) {
    return list_section("📂 WORKSPACES ABIERTOS:", workspaces, [](const WorkspaceListing& workspace) {
        return fmt::format("📁 {} — {}", workspace.id, workspace.root);
    });
}

// The id is used twice, as itself and as a folder name, so before the session exists the
// placeholder shows up in the path as well.
std::string session_part(const Json& agent, const std::optional<std::string>& session_id) {
    return fmt::format(
        "🆔 SESIÓN: \"{0}\"\nID: {1}\n📁 DIRECTORIO DE SESIÓN: `.orva/sessions/{1}/`\n"
        "Documenta tu trabajo ahí: `strategy.md` al iniciar, `research_notes.md` mientras investigas, "
        "`walkthrough.md` al cerrar. Nunca archivos vacíos.",
        string_member(agent, "name").value_or("Agent"), session_id.value_or("<se asigna al crear>"));
}

// The defaults differ: "enabled" must be present and true, while each "include" switch counts as
// on until it is false. So {"enabled": true, "includeApps": false} gives agents, workspaces and
// session, and an empty object gives nothing.
std::string context_section(const Json& agent, const AgentDefinitions& agents,
                            const PromptBuildOptions& options) {
    const Json& switches = member(agent, "contextInjection");
    if (bool_member(switches, "enabled") != true) return "";
    const auto is_on = [&](std::string_view name) { return bool_member(switches, name).value_or(true); };
    const std::string parts = join_sections({
        is_on("includeAgents") ? agents_part(agents) : "",
        is_on("includeApps") ? apps_part : "",
        is_on("includeWorkspaces") ? workspaces_part(options.open_workspaces) : "",
        is_on("includeSessionInfo") ? session_part(agent, options.session_id) : "",
    });
    // The frame is added only around some content, so switching all parts off leaves no bare
    // heading.
    return parts.empty() ? ""
                         : fmt::format("\n\n{0}\n📋 CONTEXTO DEL SISTEMA\n{1}\n{0}", context_rule, parts);
}

std::string restrictions_section(const Json& agent) {
    return list_section("## ██ RESTRICCIONES\nLas siguientes tools tienen permisos restringidos:",
                        agent_tool_permissions(agent), [](const auto& permission) {
                            const auto& [tool, mode] = permission;
                            // Any mode other than "ask" and "deny" gets the green marker,
                            // including the "auto" that stands in for a value that is no text.
                            const auto* marker = mode == "ask" ? "🔶" : mode == "deny" ? "🔴" : "🟢";
                            return fmt::format("{} `{}`: {}", marker, tool, mode);
                        });
}

Task<std::string> agent_sections(const AgentDefinitions& agents, const ToolRegistry& tools,
                                 const PromptBuildOptions& options) {
    const auto found = agents.find(options.agent_id);
    if (found == agents.end()) co_return "";

    // The agent may be changed or deleted while the files are read, so it is done with first.
    const Json& agent = found->second;
    const std::string opening = join_sections(
        {identity_section(agent), tools_section(agent, tools), context_section(agent, agents, options)});
    // Comes last in the prompt but is built here, because `agent` must not be touched after the
    // wait below.
    const std::string restrictions = restrictions_section(agent);

    std::string project_files;
    if (options.workspace && !is_guest_key(options.owner_key)) {
        // The closure takes its own copy of the path, so the job does not depend on `options`
        // staying alive.
        project_files =
            co_await blocking([root = *options.workspace] { return project_files_section(root); });
    }
    co_return join_sections({opening, project_files, restrictions});
}

}  // namespace

// Items that are no text are skipped, so an array of nothing but numbers gives an empty list, not
// "*".
std::vector<std::string> agent_allowed_tools(const Json& agent) {
    const Json& allowed = member(agent, "allowedTools");
    if (!allowed.is_array()) return {"*"};
    std::vector<std::string> names;
    for (const Json& item : allowed) {
        if (auto name = as_string(item)) names.push_back(*std::move(name));
    }
    return names;
}

// {"bash": "ask", "edit": 7} gives "ask" for bash and "auto" for edit.
std::map<std::string, std::string> agent_tool_permissions(const Json& agent) {
    std::map<std::string, std::string> permissions;
    for (const auto& [tool, mode] : object_member(agent, "toolPermissions")) {
        permissions[tool] = as_string(mode).value_or("auto");
    }
    return permissions;
}

// `options` is taken by value because `agent_sections` and `state` refer to it across the wait.
Task<std::string> build_system_prompt(const AgentDefinitions& agents, const ToolRegistry& tools,
                                      PromptBuildOptions options) {
    const std::string agent = co_await agent_sections(agents, tools, options);
    const StateBlock& state = options.state;
    co_return join_sections(
        {agent, state.status_part, state.memory_part, state.thread_part, state.profile_part});
}

}  // namespace orva
