/*
 * Searches a file or a tree for lines that match a regular expression and prints them with path
 * and line number. The arguments are read and the expression is compiled before the walk starts,
 * so a bad pattern fails before a file is opened.
 */
#include "tools/grep.h"

#include "core/tool_schema.h"
#include "tools/glob_pattern.h"
#include "tools/line_search.h"

namespace orva {
namespace {

constexpr std::size_t GREP_MAX_MATCHES = 50;

ToolOutput grep_walk(const Json& arguments, const std::stop_token& stop) {
    const std::string pattern = TRY(required_string_arg(arguments, "pattern"));
    const Path root = TRY(required_path_arg(arguments, "path"));
    const auto regex = Regex::compile(pattern);
    if (!regex) return fail("Invalid regex pattern '{}': {}", pattern, regex.error());

    std::optional<GlobPattern> include;
    if (const auto text = string_member(arguments, "include")) include.emplace(*text);
    // Null makes the search pass over a file. The filter sees only the name, so "*.ts" applies at
    // any depth, and a root that is itself a file is searched whatever the filter says. The
    // pointer is to the local `regex`, which must outlive the walk.
    const auto regex_for = [&](const WalkEntry& file) {
        return !include || file.is_root() || include->matches(file.name) ? &*regex : nullptr;
    };

    const auto found = search_files(root, {}, regex_for, GREP_MAX_MATCHES, stop);
    if (found.empty()) return fmt::format("No matches found for pattern '{}' in '{}'", pattern, root);
    return format_lines(found);
}

}  // namespace

std::unique_ptr<Tool> make_grep_tool() {
    return make_blocking_tool(
        {"grep",
         "Busca un patrón regex en archivos dentro de un directorio. Retorna hasta 50 coincidencias con "
         "formato archivo:línea:contenido.",
         ToolSchema()
             .required("pattern", "string", "Patrón regex a buscar")
             .required("path", "string", "Directorio donde buscar")
             .optional("include", "string", "Filtro glob opcional (ej: *.rs, *.{ts,js})")
             .build()},
        grep_walk);
}

}  // namespace orva
