/*
 * Finds the lines that declare a given name by running one regular expression per language over
 * the files of a folder. find_definitions hands search_files a callback that picks the expression
 * from the file's extension, and DefinitionPatterns builds and keeps those expressions for the
 * length of one call. Nothing is kept between calls, so each call compiles again what it needs.
 */
#include "tools/search_symbol.h"

#include <algorithm>
#include <map>

#include "core/tool_schema.h"
#include "support/text.h"
#include "tools/line_search.h"

namespace orva {
namespace {

// How each language declares things. "{}" stands for the name.

constexpr std::string_view script_patterns[] = {
    R"(\b(?:export\s+)?(?:async\s+)?function\s+{}\s*\()",
    R"(\b(?:export\s+)?(?:abstract\s+)?class\s+{}\b)",
    R"(\b(?:export\s+)?interface\s+{}\b)",
    R"(\b(?:export\s+)?enum\s+{}\b)",
    R"(\btype\s+{}\s*=)",
    R"(\b(?:export\s+)?const\s+{}\s*=)",
    R"(\blet\s+{}\s*=)",
    R"(\bvar\s+{}\s*=)",
    R"(\bnamespace\s+{}\b)",
    R"(\b(?:public|private|protected)\s+(?:static\s+)?(?:async\s+)?{}\s*\()",
};

// The patterns are not tied to the start of the line, so `pub(crate) fn name` is still found, from
// `fn` on.
constexpr std::string_view rust_patterns[] = {
    R"(\b(?:pub\s+)?(?:async\s+)?(?:unsafe\s+)?fn\s+{}\b)",
    R"(\b(?:pub\s+)?(?:struct|enum|trait|union|mod|type)\s+{}\b)",
    R"(\b(?:pub\s+)?(?:const|static)\s+{}\b)",
};

constexpr std::string_view python_patterns[] = {
    R"(\b(?:async\s+)?def\s+{}\s*\()",
    R"(\bclass\s+{}\b)",
};

constexpr std::string_view go_patterns[] = {
    R"(\bfunc\s+{}\b)",
    R"(\btype\s+{}\s+(?:struct|interface|map|chan|func|\[)\b)",
    R"(\btype\s+{}\b)",
    R"(\b(?:var|const)\s+{}\b)",
};

constexpr std::string_view java_patterns[] = {
    R"(\b(?:public|protected|private)\s+(?:static\s+)?(?:final\s+)?(?:abstract\s+)?)"
    R"((?:class|interface|enum|record)\s+{}\b)",
    R"(\b(?:public|protected|private)\s+(?:static\s+)?(?:final\s+)?[\w<>\[\],\s]+{}\s*\()",
};

constexpr std::string_view kotlin_patterns[] = {
    R"(\bfun\s+{}\b)",         R"(\b(?:data\s+|sealed\s+|abstract\s+)?class\s+{}\b)",
    R"(\binterface\s+{}\b)",   R"(\benum\s+{}\b)",
    R"(\bobject\s+{}\b)",      R"(\btypealias\s+{}\b)",
    R"(\b(?:val|var)\s+{}\b)",
};

// The first pattern needs a word before the name, such as a return type: `int parse(` matches, a
// line that begins with `parse(` does not.
constexpr std::string_view c_patterns[] = {
    R"(\b(?:static\s+)?(?:inline\s+)?[\w\s\*]+\s+{}\s*\()",
    R"(\b(?:typedef\s+)?(?:struct|enum|union)\s+{}\b)",
    R"(#define\s+{}\b)",
};

struct Language {
    std::string_view extension;
    std::span<const std::string_view> patterns;
};

// The only extensions that are searched. Those that share patterns still have their own entry, and
// so their own compiled copy.
constexpr Language DEFINITION_PATTERNS[] = {
    {"ts", script_patterns}, {"js", script_patterns}, {"tsx", script_patterns}, {"jsx", script_patterns},
    {"rs", rust_patterns},   {"py", python_patterns}, {"go", go_patterns},      {"java", java_patterns},
    {"kt", kotlin_patterns}, {"c", c_patterns},
};

constexpr std::string_view SYMBOL_SKIPPED_DIRS[] = {"node_modules", "target", "dist",  "build", ".git",
                                                    ".orva",        ".cache", ".next", ".turbo"};

/// One expression for each language, compiled when the first file in it is met.
class DefinitionPatterns {
public:
    // Escaping makes a name such as `$item` match literally; a bare `$` would mean the end of the
    // text.
    explicit DefinitionPatterns(std::string_view name) : escaped_name_(Regex::escape(name)) {}

    // The pointer leads into compiled_, whose nodes stay in place when further languages are
    // added, so it holds as long as this object lives. Null stands both for an extension outside
    // the table and for an expression that did not compile.
    const Regex* for_extension(std::string_view extension) {
        const auto language = std::ranges::find(DEFINITION_PATTERNS, extension, &Language::extension);
        if (language == std::end(DEFINITION_PATTERNS)) return nullptr;

        auto known = compiled_.find(language->extension);
        if (known == compiled_.end()) {
            // For `py` and the name `load` this gives
            // `\b(?:async\s+)?def\s+load\s*\(|\bclass\s+load\b`. The alternatives need no group
            // around them, because nothing is added before or after.
            const std::string pattern = replace_all(join(language->patterns, "|"), "{}", escaped_name_);
            // A failed compilation is kept as well, so it is not repeated for the next file of
            // that language.
            known = compiled_.emplace(language->extension, Regex::compile(pattern)).first;
        }
        return known->second ? &*known->second : nullptr;
    }

private:
    std::string escaped_name_;
    // The keys view literals in DEFINITION_PATTERNS, which outlive the map.
    std::map<std::string_view, Result<Regex>> compiled_;
};

bool is_skipped_root(const Path& root) {
    // The path `target/` has an empty last component, so the name comes from its parent path,
    // `target`. Without this a trailing slash would get a folder past the list.
    const Path name = (root.has_filename() ? root : root.parent_path()).filename();
    return std::ranges::count(SYMBOL_SKIPPED_DIRS, to_utf8(name)) > 0;
}

ToolOutput find_definitions(const Json& arguments, const std::stop_token& stop) {
    const std::string name = TRY(required_trimmed_arg(arguments, "name"));
    const Path root = to_path(string_member(arguments, "path").value_or("."));

    DefinitionPatterns patterns(name);
    const auto regex_for = [&](const WalkEntry& file) {
        return patterns.for_extension(extension_of(file.name));
    };
    std::vector<FoundLine> found;
    // A root that is itself on the skipped list is answered with 0 definitions, not with an error.
    if (!is_skipped_root(root)) {
        found = search_files(root, {.skipped_folders = SYMBOL_SKIPPED_DIRS}, regex_for,
                             result_limit_arg(arguments, "limit"), stop);
    }
    return fmt::format("Found {} definition(s) for {}:\n{}", found.size(), name,
                       format_trimmed_lines(found, "\n"));
}

}  // namespace

std::unique_ptr<Tool> make_search_symbol_tool() {
    return make_blocking_tool(
        {"search_symbol",
         "Find DEFINITIONS of a symbol (not usages): fn NAME(, class NAME, struct NAME, interface NAME, type "
         "NAME =, const NAME =, etc. Returns file:line: match. Scans code files (ts, js, tsx, jsx, rs, py, "
         "go, java, kt, c), max 50 matches by default.",
         ToolSchema()
             .required("name", "string", "Symbol name to find definitions of")
             .optional("path", "string", "Directory to search in (defaults to current directory)")
             .optional("limit", "number", "Max matches (default 50, max 200)")
             .build()},
        find_definitions);
}

}  // namespace orva
