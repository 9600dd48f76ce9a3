/*
 * Looks up one skill by name among those parsed from the skills folder and returns it as text.
 * load_skill asks for the list at each call, so the tool holds no skills of its own.
 */
#include "tools/skill.h"

#include "core/folders.h"
#include "core/tool_schema.h"
#include "learning/skill.h"
#include "support/text.h"

namespace orva {
namespace {

ToolOutput load_skill(const Json& arguments) {
    const std::string name = TRY(required_string_arg(arguments, "name"));
    std::vector<std::string> others;
    for (const Skill& skill : parse_skill_markdown(skills_dir())) {
        // The name must match exactly, and the first of two skills with the same name wins.
        if (skill.name == name) {
            return fmt::format("Skill: {}\nDescription: {}\nPattern: {}\nTools: {}\n---\n{}", skill.name,
                               skill.description, skill.pattern, join(skill.tools, ", "), skill.body);
        }
        // Matters only when nothing matches: by then it holds the name of each skill, for the
        // failure text.
        others.push_back(skill.name);
    }
    return fail("Skill '{}' not found. Available skills: {}", name, join(others, ", "));
}

}  // namespace

std::unique_ptr<Tool> make_skill_tool() {
    return make_blocking_tool(
        {"skill",
         "Carga un skill especializado por nombre. Úsala cuando la tarea coincida con un skill disponible en "
         "el contexto del sistema.",
         ToolSchema().required("name", "string", "Nombre del skill a cargar").build()},
        load_skill);
}

}  // namespace orva
