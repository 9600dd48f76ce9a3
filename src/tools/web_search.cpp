#include "tools/web_search.h"

#include <algorithm>

#include "async/blocking.h"
#include "async/timeout.h"
#include "core/tool_schema.h"
#include "net/http_client.h"
#include "platform/environment.h"
#include "support/encoding.h"
#include "support/text.h"

namespace orva {
namespace {

constexpr std::uint64_t default_results = 5;
constexpr std::uint64_t most_results = 20;
constexpr std::size_t max_reply_bytes = std::size_t{16} << 20;

std::string search_url(std::string_view query) {
    std::string base = get_env("ORVA_SEARCH_URL").value_or("");
    if (base.empty()) base = "https://api.duckduckgo.com";
    return fmt::format("{}/?q={}&format=json&no_html=1&skip_disambig=1", trim_end(base, "/"),
                       form_encode(query));
}

std::string text_of(const Json& object, std::string_view key) {
    return string_member(object, key).value_or("");
}

/// The related topics, with each group's in its place.
std::vector<std::string> topics_of(const Json& reply) {
    std::vector<std::string> topics;
    for (const Json& related : array_member(reply, "RelatedTopics")) {
        const Json& group = member(related, "Topics");
        for (const Json& topic : group.is_array() ? elements(group) : std::span(&related, 1)) {
            const auto text = string_member(topic, "Text");
            const std::string url = text_of(topic, "FirstURL");
            if (text) topics.push_back(url.empty() ? *text : fmt::format("{} ({})", *text, url));
        }
    }
    return topics;
}

Result<std::string> results_of(std::string_view body, std::size_t max_results) {
    const auto reply = parse_json(body);
    if (!reply) return fail("Failed to parse response: {}", reply.error());

    std::vector<std::string> entries;
    const auto add_if_room = [&](std::string entry) {
        if (entries.size() < max_results) entries.push_back(std::move(entry));
    };
    const std::string abstract = text_of(*reply, "AbstractText");
    const std::string source = text_of(*reply, "AbstractSource");
    const std::string url = text_of(*reply, "AbstractURL");
    if (!abstract.empty() && !source.empty() && !url.empty()) {
        entries.push_back(fmt::format("**{}** — {}\n{}", source, url, abstract));
    }
    if (const std::string answer = text_of(*reply, "Answer"); !answer.empty())
        add_if_room("Answer: " + answer);
    std::ranges::for_each(topics_of(*reply), add_if_room);

    if (entries.empty()) return fail("No results found");
    return join(entries, "\n---\n");
}

Task<Result<std::string>> search(std::string query, std::size_t max_results) {
    auto response = co_await send_request({.url = search_url(query),
                                           .headers = {{"user-agent", "Mozilla/5.0 (compatible; ORVA/1.0)"}},
                                           .timeout = 12s});
    if (!response) co_return fail("HTTP request failed: {}", response.error());
    auto body = co_await response->read_all(max_reply_bytes);
    if (!body) co_return fail("Failed to parse response: {}", body.error());
    co_return co_await blocking(
        [text = *std::move(body), max_results] { return results_of(text, max_results); });
}

Task<ToolOutput> web_search(Json arguments, ToolContext) {
    const std::string query = CO_TRY(required_string_arg(arguments, "query"));
    const auto max_results =
        std::min(u64_member(arguments, "max_results").value_or(default_results), most_results);
    const auto found = co_await with_timeout(15s, search(query, max_results));
    if (!found) co_return fail("Search timed out after 15 seconds");
    if (!*found) co_return fail("Search failed: {}", found->error());
    co_return *found;
}

}  // namespace

std::unique_ptr<Tool> make_web_search_tool() {
    return make_async_tool(
        {"web_search", "Search the web for current information",
         ToolSchema()
             .required("query", "string", "Search query")
             .optional("max_results", "integer", "Maximum number of results to return (default: 5)")
             .with("default", default_results)
             .build()},
        web_search);
}

}  // namespace orva
