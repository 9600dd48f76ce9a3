/*
 * Appends a markdown section to the project's memory file. The blocking tool runs save_section,
 * which checks the content, looks for the file from the current folder and adds the text there.
 */
#include "tools/save_to_memory.h"

#include "core/project_memory.h"
#include "core/tool_schema.h"
#include "platform/environment.h"
#include "support/log.h"

namespace orva {
namespace {

ToolOutput save_section(const Json& arguments) {
    const std::string content = string_member(arguments, "content").value_or("");
    const std::string section = string_member(arguments, "section").value_or("bitacora");
    if (content.empty()) return fail("Error: content is required");

    const auto file = find_project_memory_file(current_folder().value_or(Path()));
    // A project without a memory file gets an ordinary answer rather than a failure, and nothing
    // is written.
    if (!file) return "No .orva.md found in workspace. Create one first.";

    // The leading newline puts the heading on its own line even when the file does not end in one:
    // section "issues" with content "x" appends "\n### issues\nx\n".
    const auto saved = append_to_project_memory(*file, fmt::format("\n### {}\n{}\n", section, content));
    if (!saved) return fail("Error: could not save to project memory ({}): {}", *file, saved.error());
    log_error("[system] save_to_memory: Saved to {}", *file);
    return fmt::format("Saved to project memory ({})", *file);
}

}  // namespace

std::unique_ptr<Tool> make_save_to_memory_tool() {
    return make_blocking_tool(
        {"save_to_memory",
         "Guarda información importante en la memoria del proyecto (.orva.md). Úsala para registrar "
         "decisiones técnicas, arquitectura, configuraciones clave, o cualquier cosa que valga la pena "
         "recordar.",
         ToolSchema()
             .required("content", "string", "Contenido a guardar (markdown)")
             .optional("section", "string", "Sección: skills, bitacora, issues, estructura")
             .build()},
        save_section);
}

}  // namespace orva
