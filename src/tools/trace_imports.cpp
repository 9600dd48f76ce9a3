/*
 * Lists the imports of one source file and guesses from the file system where each one leads.
 * trace_imports picks a Language by the file's extension, parse_imports runs that language's
 * patterns over the text, and resolve_import probes for a matching path. The imports are found by
 * pattern, not by a parser, and only the named file is read: its targets are merely checked for
 * existence.
 */
#include "tools/trace_imports.h"

#include <algorithm>

#include "core/directory_walk.h"
#include "core/tool_schema.h"
#include "support/regex.h"
#include "support/text.h"

namespace orva {
namespace {

// The kind views a literal in the static table of find_language, so entries may be passed around
// freely; the spec is a copy of the captured text.
struct ImportEntry {
    std::string_view kind;
    std::string spec;
};

/// One way to write an import. The pattern captures what is imported.
struct ImportForm {
    std::string_view kind;
    Regex pattern;
};

struct Language {
    std::vector<std::string_view> extensions;  ///< Also what is tried, in order, after a relative import.
    std::vector<ImportForm> forms;
    /// Finds an import that is not relative, from the importing file's folder.
    std::optional<Path> (*resolve_module)(const ImportEntry& entry, const Path& base) = nullptr;
};

// Earlier candidates win, so the callers' order is the order of preference.
std::optional<Path> first_existing(const std::vector<Path>& candidates) {
    const auto found = std::ranges::find_if(candidates, path_exists);
    return found == candidates.end() ? std::nullopt : std::optional(*found);
}

// For "./util" in a script the candidates are `util`, then `util.ts`, `util.tsx` and so on, then
// the `index` files inside `util`. A spec that starts with "../" is joined to the base unchanged.
std::optional<Path> resolve_relative(std::string_view spec, const Path& base, const Language& language) {
    const Path named = base / to_path(strip_prefix(spec, "./").value_or(spec));
    std::vector<Path> candidates{named};
    // Path is copied each time because concat and replace_extension change the object they are
    // called on.
    for (const auto extension : language.extensions)
        candidates.push_back(Path(named).concat(".").concat(extension));
    // Finds `util.ts` for an import of "./util.js". It comes after the appended forms, so "./a.b"
    // tries `a.b.ts` before `a.ts`.
    for (const auto extension : language.extensions)
        candidates.push_back(Path(named).replace_extension(extension));
    for (const auto extension : language.extensions)
        candidates.push_back((named / "index.").concat(extension));
    return first_existing(candidates);
}

/// The file of the longest beginning of `module_path` that has one: the rest names items inside that file.
std::optional<Path> resolve_rust_module(Path folder, std::string_view module_path) {
    // With `core::tool::Tool` below `src`, `src/core.rs` or `src/core/mod.rs` is noted first and
    // then replaced by `src/core/tool.rs`. If `src/core/tool` is no folder the loop ends there,
    // and `Tool` is taken for an item of that file.
    std::optional<Path> found;
    for (const std::string_view segment : split(module_path, "::")) {
        folder /= to_path(segment);
        if (auto file = first_existing({Path(folder).concat(".rs"), folder / "mod.rs"}))
            found = std::move(file);
        // Checked after the file, because a module in `tool.rs` needs no folder called `tool`.
        if (!is_folder(folder)) break;
    }
    return found;
}

// Climbs from the importing file's folder to the nearest one that holds both `Cargo.toml` and
// `src`. A Cargo.toml without a `src` beside it is passed over.
std::optional<Path> find_crate_sources(Path folder) {
    while (!path_exists(folder / "Cargo.toml") || !is_folder(folder / "src")) {
        // Ends the climb at a root folder, whose parent is itself, and at the empty path. The
        // empty path has been probed by then, so a relative path such as `src/main.rs` still finds
        // a crate in the current folder.
        if (!folder.has_relative_path()) return std::nullopt;
        folder = folder.parent_path();
    }
    return folder / "src";
}

// Each prefix chooses the folder where the module search begins. Paths without one, such as
// `std::fmt`, give no result and are reported as external.
std::optional<Path> resolve_rust(const ImportEntry& entry, const Path& base) {
    if (entry.kind == "mod") return resolve_rust_module(base, entry.spec);
    if (const auto rest = strip_prefix(entry.spec, "self::")) return resolve_rust_module(base, *rest);
    if (const auto rest = strip_prefix(entry.spec, "super::"))
        return resolve_rust_module(base.parent_path(), *rest);
    if (const auto rest = strip_prefix(entry.spec, "crate::")) {
        if (const auto sources = find_crate_sources(base)) return resolve_rust_module(*sources, *rest);
    }
    return std::nullopt;
}

std::optional<Path> resolve_python(const ImportEntry& entry, const Path& base) {
    // A module file is preferred to a package folder of the same name.
    return first_existing({base / to_path(entry.spec + ".py"), base / to_path(entry.spec) / "__init__.py"});
}

// The table is built at the first call, which compiles its expressions once, and lives until the
// program ends, so the returned pointer stays valid. Scripts and Go have no resolve_module: their
// imports resolve only when they begin with a dot. Null means that the extension is not covered.
const Language* find_language(std::string_view extension) {
    static const Language languages[] = {
        {{"ts", "tsx", "js", "jsx"},
         {{"import", Regex(R"((?:import|export)\s+(?:[\w*{},\s]+?\s+from\s+)?['"]([^'"]+)['"])")},
          {"require", Regex(R"(require\(\s*['"]([^'"]+)['"]\s*\))")}}},
        {{"rs"},
         {{"use", Regex(R"(\buse\s+([a-zA-Z0-9_:*{},\s]+?)(?:\s+as\s+\w+)?\s*;)")},
          {"mod", Regex(R"((?m)^\s*mod\s+([a-zA-Z0-9_]+)\s*;)")}},
         resolve_rust},
        {{"py"}, {{"import", Regex(R"((?m)^\s*(?:import|from)\s+([a-zA-Z0-9_.]+))")}}, resolve_python},
        {{"go"},
         {{"import", Regex(R"((?:^|\n)\s*["]([^"]+)["])")},
          {"import", Regex(R"(\bimport\s+["]([^"]+)["])")}}},
    };
    for (const Language& language : languages) {
        if (std::ranges::count(language.extensions, extension) > 0) return &language;
    }
    return nullptr;
}

// The entries are grouped by form, not by their place in the file: in Rust each `use` comes before
// the first `mod`. Repeated imports stay repeated.
std::vector<ImportEntry> parse_imports(std::string_view text, const Language& language) {
    std::vector<ImportEntry> entries;
    for (const auto& [kind, pattern] : language.forms) {
        for (const RegexMatch& match : pattern.find_all(text)) {
            entries.push_back({kind, std::string(kind == "use" ? trim(match.group(1)) : match.group(1))});
        }
    }
    return entries;
}

std::optional<Path> resolve_import(const ImportEntry& entry, const Path& base, const Language& language) {
    // Tested before the language's own resolver, so a leading dot means a path relative to the
    // file in each language.
    if (entry.spec.starts_with('.')) return resolve_relative(entry.spec, base, language);
    return language.resolve_module ? language.resolve_module(entry, base) : std::nullopt;
}

ToolOutput trace_imports(const Json& arguments, const std::stop_token& stop) {
    const Path path = to_path(TRY(required_trimmed_arg(arguments, "path")));
    const auto text = read_text_file(path);
    if (!text) return fail("trace_imports error: cannot read {}: {}", path, text.error());

    const std::string extension = to_lower(extension_of(to_utf8(path.filename())));
    const Language* language = find_language(extension);
    // An extension without a language ends in the same answer as a file without imports. Past the
    // check below, language is therefore not null.
    const auto entries = language ? parse_imports(*text, *language) : std::vector<ImportEntry>();
    if (entries.empty()) return fmt::format("No imports found in {} (ext: {})", path, extension);

    std::string report = fmt::format("Imports of {} ({}):", path, entries.size());
    for (const ImportEntry& entry : entries) {
        // Stopping keeps the lines made so far, while the heading still gives the number of
        // imports found.
        if (stop.stop_requested()) break;
        const auto target = resolve_import(entry, path.parent_path(), *language);
        report += fmt::format("\n{} {} -> {}", entry.kind, entry.spec,
                              target ? fmt::format("{} (exists)", *target) : "unresolved (external)");
    }
    return report;
}

}  // namespace

std::unique_ptr<Tool> make_trace_imports_tool() {
    return make_blocking_tool(
        {"trace_imports",
         "Parse the imports of a file and resolve their sources. Supports JS/TS (import/require/export-from), "
         "Rust (use/mod), Python (import/from), Go (import). Relative imports are resolved against the file's "
         "directory (probing common extensions); `use crate::` resolves against the nearest crate's src/.",
         ToolSchema().required("path", "string", "File to trace imports of").build()},
        trace_imports);
}

}  // namespace orva
