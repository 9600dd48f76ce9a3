/*
 * Runs a list of read-only checks on files and reports which of the caller's assumptions hold.
 * verify_execute takes the checks in order, run_check sends each to the function for its tool, and
 * the CheckOutcome that comes back becomes one numbered line. A check that does not hold, or that
 * lacks a parameter, is a failed line in the report and does not keep the later ones from running.
 * The checks share no state.
 */
#include "tools/verify.h"

#include <algorithm>
#include <iterator>

#include "core/tool_schema.h"
#include "support/text.h"
#include "support/time.h"
#include "tools/glob_pattern.h"
#include "tools/line_search.h"
#include "tools/unix_time.h"

namespace orva {
namespace {

// At these totals the walk callbacks stop asking to continue. They are not exact caps, because the
// totals are compared only after an entry has been added.
constexpr std::size_t enough_lines = 50;
constexpr std::size_t enough_paths = 30;
constexpr std::size_t max_samples = 5;
constexpr std::string_view indented_line = "\n    ";

constexpr std::string_view skipped_names[] = {"node_modules", "target"};
// Used by both grep and glob, so the two checks look at the same part of a tree.
constexpr WalkRules walk_rules{.skip_hidden = true, .skipped_names = skipped_names};

struct CheckOutcome {
    bool passed;
    std::string message;
};

// A time before the clock's epoch gives no value, just as a path without info does, since the
// result is unsigned. check_read answers both cases as a missing file.
std::optional<std::uint64_t> modification_time(const Path& path) {
    const auto info = link_info(path);
    if (!info || info->modified < SystemTime()) return std::nullopt;
    return unix_seconds(info->modified);
}

Result<> check_fresh(std::uint64_t mtime, const Json& mtime_after) {
    const auto requested = parse_mtime_after(mtime_after);
    if (!requested) return fail("mtime_after is not a valid unix or ISO timestamp");
    // Both times are whole seconds and equal ones pass, so a file changed within the requested
    // second counts as fresh.
    if (mtime >= *requested) return {};
    return fail("file is STALE: mtime {} < requested {}", format_unix_time(mtime),
                format_unix_time(*requested));
}

// An edit needs one unambiguous place, so 0 and 2 occurrences fail alike, and the count in the
// message tells them apart. check_read calls this only with a non-empty old_string.
Result<> check_occurs_once(const Path& path, std::string_view old_string) {
    const auto text = read_text_file(path);
    if (!text) return fail("could not read file: {}", text.error());
    const std::size_t count = count_occurrences(*text, old_string);
    if (count == 1) return {};
    return fail("old_string appears {} times (must be exactly 1 for edit)", count);
}

CheckOutcome check_read(const Json& params) {
    const auto file = string_member(params, "file");
    if (!file) return {false, "read check missing param `file`"};
    const Path path = to_path(*file);
    const auto mtime = modification_time(path);
    if (!mtime) return {false, "file does not exist; no mtime"};

    std::string problems;
    // Collects each problem instead of stopping at the first, so that a stale file whose
    // old_string is also not unique is reported for both. Each text ends in "; " because the time
    // always follows.
    const auto note = [&](const Result<>& checked) {
        if (!checked) problems += checked.error() + "; ";
    };
    const std::string old_string = string_member(params, "old_string").value_or("");
    // Tests for the key, not for a usable value: a timestamp that cannot be read then becomes a
    // problem instead of being skipped in silence.
    if (params.contains("mtime_after")) note(check_fresh(*mtime, member(params, "mtime_after")));
    if (!old_string.empty()) note(check_occurs_once(path, old_string));

    const std::string time = "mtime " + format_unix_time(*mtime);
    if (!problems.empty()) return {false, problems + time};
    // The file may vanish after its time was read; the default FileInfo then supplies the size.
    return {true, fmt::format("file exists ({} bytes, {}){}", file_info(path).value_or(FileInfo()).size, time,
                              old_string.empty() ? "" : "; old_string appears exactly 1 time")};
}

/// Searches the files whose names match `include`, as grep does; all of them without one. A root that is a
/// file is searched whatever its name.
FileMatches count_matching_lines(const Path& root, const Regex& regex,
                                 const std::optional<GlobPattern>& include, const std::stop_token& stop) {
    FileMatches total;
    walk_files(root, walk_rules, stop, [&](const WalkEntry& file) {
        if (file.is_root() || !include || include->matches(file.name)) {
            // Passes on what is left of the sample allowance: with 3 lines held, the next file may
            // add 2. total.first must not grow beyond max_samples, or this unsigned subtraction
            // would wrap around.
            auto found = search_file(file, regex, max_samples - total.first.size(), stop);
            total.count += found.count;
            std::ranges::move(found.first, std::back_inserter(total.first));
        }
        // Compared after a whole file, so a total of 49 can go well past 50 with the next one.
        return total.count < enough_lines ? WalkStep::Continue : WalkStep::FinishFolder;
    });
    return total;
}

// The check passes when the presence of matches equals `expected`. With `expected` false, 0
// matches pass and 1 match fails, which lets a caller confirm that something is absent.
CheckOutcome check_grep(const Json& params, const std::stop_token& stop) {
    const auto pattern = string_member(params, "pattern");
    if (!pattern) return {false, "grep check missing param `pattern`"};
    const auto regex = Regex::compile(*pattern);
    if (!regex) return {false, fmt::format("invalid regex {}: {}", *pattern, regex.error())};
    const Path root = to_path(string_member(params, "path").value_or("."));
    std::optional<GlobPattern> include;
    // An empty include counts as none, so it does not filter out files.
    if (const auto text = string_member(params, "include"); text && !text->empty()) include.emplace(*text);
    const bool expected = bool_member(params, "expected").value_or(true);

    const auto [count, samples] = count_matching_lines(root, *regex, include, stop);
    auto message = fmt::format("{} match(es) for /{}/ in {} (expected: {})", count, *pattern, root, expected);
    // The samples are shown on failure too, so an unwanted match can be located from the report.
    if (count > 0) message.append(indented_line).append(format_trimmed_lines(samples, indented_line));
    return {(count > 0) == expected, std::move(message)};
}

CheckOutcome check_glob(const Json& params, const std::stop_token& stop) {
    const auto pattern = string_member(params, "pattern");
    if (!pattern) return {false, "glob check missing param `pattern`"};
    // Braces stand for themselves in this glob: `{a,b}.ts` does not mean `a.ts` or `b.ts`.
    const auto regex = Regex::compile(glob_to_regex(*pattern, Braces::Literal));
    if (!regex) return {false, fmt::format("invalid glob {}: {}", *pattern, regex.error())};
    const Path root = to_path(string_member(params, "path").value_or("."));

    std::vector<std::string> paths;
    walk_directory(root, walk_rules, stop, [&](const WalkEntry& entry) {
        if (regex->is_match(entry.relative_text())) paths.push_back(entry.path_text());
        return paths.size() < enough_paths ? WalkStep::Continue : WalkStep::FinishFolder;
    });
    auto message = fmt::format("glob /{}/ in {} matched {} file(s)", *pattern, root, paths.size());
    for (const std::string& path : paths) message.append(indented_line).append(path);
    // There is no `expected` here: a glob without a match always fails.
    return {!paths.empty(), std::move(message)};
}

CheckOutcome check_test(const Json& params) {
    const auto path = string_member(params, "path");
    if (!path) return {false, "test check missing param `path`"};
    const auto info = file_info(to_path(*path));
    if (!info) return {false, fmt::format("path {} does not exist", *path)};

    const std::string kind = string_member(params, "kind").value_or("any");
    const bool is_directory = info->kind == FileKind::Directory;
    // Only a clear contradiction fails: "file" for a directory, or "dir" or "directory" for
    // something else. Other values, such as the default "any", pass for whatever exists.
    const bool contradicted = is_directory ? kind == "file" : kind == "dir" || kind == "directory";
    return {!contradicted, fmt::format("{} exists as {} (expected kind: {})", *path,
                                       is_directory ? "directory" : "file", kind)};
}

// An unknown or absent tool name gives a failed outcome that lists the valid names, so the caller
// can correct that one check.
CheckOutcome run_check(std::string_view tool, const Json& params, const std::stop_token& stop) {
    if (tool == "read") return check_read(params);
    if (tool == "grep") return check_grep(params, stop);
    if (tool == "glob") return check_glob(params, stop);
    if (tool == "test") return check_test(params);
    return {false, fmt::format("unknown check tool {} (read|grep|glob|test)", tool)};
}

ToolOutput verify_execute(const Json& arguments, const std::stop_token& stop) {
    const Json& checks = member(arguments, "checks");
    if (!checks.is_array()) return fail("Missing required argument: checks (array of {tool, params})");

    std::vector<std::string> report;
    std::size_t passed_count = 0;
    for (const Json& check : checks) {
        // Once stopped, the remaining checks get no line, but the summary still counts them in its
        // total: 2 passed out of 5 reads "2/5".
        if (stop.stop_requested()) break;
        const std::string tool = string_member(check, "tool").value_or("");
        const auto [passed, message] = run_check(tool, member(check, "params"), stop);
        // The size before the push gives the number, so the lines count from 1 in the order of the
        // request.
        report.push_back(
            fmt::format("[{}] {}: {} — {}", report.size() + 1, passed ? "ok" : "fail", tool, message));
        if (passed) ++passed_count;
    }
    // The result is an ordinary output even if each check failed; only a `checks` that is not an
    // array makes the tool itself fail. An empty array gives "0/0".
    return fmt::format("{}\nResult: {}/{} checks passed", join(report, "\n"), passed_count, checks.size());
}

// The nested schema limits `tool` to the four names that run_check knows, so a new check must be
// added in both places. `params` is left an open object because its members depend on the tool;
// each check function looks for its own.
ToolDefinition verify_definition() {
    ToolSchema check;
    check.required("tool", "string").one_of({"read", "grep", "glob", "test"}).required("params", "object");
    return {
        "verify",
        "Pre-flight checker: validate assumptions BEFORE editing. Args: `checks` = [{tool, params}]. Safe "
        "tools only: read (file exists, mtime freshness vs mtime_after, old_string appears exactly once "
        "for edit), grep (regex matches), glob (pattern match, supports **), test (path kind file/dir). "
        "Never executes writes or destructive commands. Output: one ok/fail line per check plus a summary.",
        ToolSchema().required("checks", "array").items(check).build()};
}

}  // namespace

std::unique_ptr<Tool> make_verify_tool() {
    return make_blocking_tool(verify_definition(), verify_execute);
}

}  // namespace orva
