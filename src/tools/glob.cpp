/*
 * Lists the files below a folder whose paths match a wildcard pattern, one to a line. The pattern
 * is compiled once and also sets how deep the walk goes. Each file is tested by its path relative
 * to the root and, where the pattern has a slash, by its path with the root in front. The matches
 * are sorted at the end, so the output does not depend on the order of the walk.
 */
#include "tools/glob.h"

#include <algorithm>

#include "core/directory_walk.h"
#include "core/tool_schema.h"
#include "support/text.h"
#include "tools/glob_pattern.h"

namespace orva {
namespace {

std::string_view without_current_folder(std::string_view path) {
    return strip_prefix(path, "./").value_or(path);
}

/// The walk goes no deeper than the pattern can match.
WalkRules rules_for(std::string_view pattern) {
    if (contains(pattern, '/') && contains(pattern, "**")) return {};
    return {.max_depth = count_occurrences(pattern, "/")};
}

/// The model could not use the path of any other.
bool has_unicode_name(const WalkEntry& entry) {
    // U+FFFD usually stands for bytes that could not be decoded. A name that really contains it
    // survives the way back to the native form and is kept.
    return !contains(entry.name, "\uFFFD") || to_path(entry.name) == entry.native_name;
}

std::vector<std::string> glob_walk(std::string_view pattern, const Path& root, const std::stop_token& stop) {
    const GlobPattern glob(without_current_folder(pattern));
    const bool names_folders = contains(pattern, '/');
    // Joining an empty name ends the root with a separator, so that "src" and "a.ts" make
    // "src/a.ts".
    const std::string root_text = to_generic_utf8(root / "");
    const auto matches = [&](const std::string& relative) {
        return glob.matches(relative) ||
               (names_folders && glob.matches(without_current_folder(root_text + relative)));
    };

    std::vector<std::string> found;
    walk_directory(root, rules_for(pattern), stop, [&](const WalkEntry& entry) {
        if (entry.kind == FileKind::File && matches(entry.relative_text()) && has_unicode_name(entry)) {
            found.push_back(entry.path_text());
        }
        return WalkStep::Continue;
    });
    std::ranges::sort(found);
    return found;
}

ToolOutput find_files(const Json& arguments, const std::stop_token& stop) {
    const std::string pattern = TRY(required_string_arg(arguments, "pattern"));
    const std::string path = TRY(required_string_arg(arguments, "path"));

    const auto found = glob_walk(pattern, to_path(path), stop);
    if (found.empty()) return fmt::format("No files matching '{}' found in '{}'", pattern, path);
    return join(found, "\n");
}

}  // namespace

std::unique_ptr<Tool> make_glob_tool() {
    return make_blocking_tool(
        {"glob",
         "Busca archivos por patrón glob dentro de un directorio. Retorna lista de rutas encontradas.",
         ToolSchema()
             .required("pattern", "string", "Patrón glob (ej: **/*.rs, src/**/*.ts)")
             .required("path", "string", "Directorio raíz donde buscar")
             .build()},
        find_files);
}

}  // namespace orva
