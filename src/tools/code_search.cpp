#include "tools/code_search.h"

#include <functional>

#include "async/blocking.h"
#include "async/child_process.h"
#include "async/timeout.h"
#include "core/tool_schema.h"
#include "platform/files.h"
#include "support/text.h"
#include "tools/line_search.h"

namespace orva {
namespace {

/// The limit of ripgrep holds for each file, so nothing else bounds what it prints.
constexpr std::size_t max_ripgrep_output = std::size_t{64} << 20;

struct Search {
    std::string query;
    std::string path;
    std::size_t limit;
};

std::string describe(std::size_t count, std::string_view found) {
    return found.empty() ? "No results found." : fmt::format("Found {} result(s):\n{}", count, found);
}

/// Nothing when ripgrep failed. To find nothing is a failure status too, but one without a message.
std::optional<std::string> describe_ripgrep(const ProcessOutput& ended) {
    if (ended.status.signal != 0) return std::nullopt;
    if (!ended.status.success() && !is_blank(decode_lossy(ended.error_output))) return std::nullopt;

    const std::string found = decode_lossy(ended.output);
    std::string described = describe(lines(found).size(), trim(found));
    if (ended.output_truncated) described += truncation_note;
    return described;
}

/// A private folder that holds the query as ripgrep's file of patterns, one a line.
IoResult<TemporaryFolder> write_pattern_file(const std::string& query) {
    auto folder = TRY(TemporaryFolder::create("orva-search-"));
    TRY(create_new_file(folder.path() / "pattern", query + "\n", Access::Private));
    return folder;
}

Task<std::optional<std::string>> search_with_ripgrep(Search search) {
    // A pattern file cannot hold a line break, which ripgrep refuses in a pattern anyway.
    if (search.query.find_first_of("\r\n") != std::string::npos) co_return std::nullopt;
    // The query is no argument, since every user of the machine may read those. The file, and "--", also
    // keep a query or path that begins with a hyphen from being taken for an option.
    const auto scratch = co_await blocking([query = search.query] { return write_pattern_file(query); });
    if (!scratch) co_return std::nullopt;
    auto ended = co_await run_process(
        {.program = "rg",
         .arguments = {"--no-heading", "--line-number", "--max-count", std::to_string(search.limit),
                       "--color", "never", "--file", to_utf8(scratch->path() / "pattern"), "--", search.path},
         .output_limit = max_ripgrep_output});
    if (!ended) co_return std::nullopt;
    co_return co_await blocking([ended = *std::move(ended)] { return describe_ripgrep(ended); });
}

ToolOutput search_with_walk(const Search& search, const std::stop_token& stop) {
    const auto regex = Regex::compile(search.query);
    if (!regex) return fail("Search error: Invalid regex '{}': {}", search.query, regex.error());

    const auto found = search_files(
        to_path(search.path), source_code_rules(), [&](const WalkEntry&) { return &*regex; }, search.limit,
        stop);
    return describe(found.size(), format_lines(found));
}

Task<ToolOutput> run_search(Search search) {
    if (auto found = co_await search_with_ripgrep(search)) co_return *std::move(found);
    co_return co_await blocking(
        [search](const std::stop_token& stop) { return search_with_walk(search, stop); });
}

Task<ToolOutput> code_search(Duration time_limit, Json arguments, ToolContext) {
    std::string query = CO_TRY(required_string_arg(arguments, "query"));
    Search search{.query = std::move(query),
                  .path = string_member(arguments, "path").value_or("."),
                  .limit = result_limit_arg(arguments, "max_results")};

    auto output = co_await with_timeout(time_limit, run_search(std::move(search)));
    if (!output) co_return fail("Search timed out");
    co_return *std::move(output);
}

}  // namespace

std::unique_ptr<Tool> make_code_search_tool(Duration time_limit) {
    return make_async_tool(
        {"code_search",
         "Search code by symbol or pattern across the workspace. Uses ripgrep if available, with fallback to "
         "recursive file search.",
         ToolSchema()
             .required("query", "string", "Pattern or symbol name to search for (treated as regex)")
             .optional("path", "string", "Directory to search in (defaults to current directory)")
             .optional("max_results", "number", "Maximum number of results to return (default 50, max 200)")
             .with("default", 50)
             .build()},
        std::bind_front(code_search, time_limit));
}

}  // namespace orva
