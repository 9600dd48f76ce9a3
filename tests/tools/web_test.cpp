/*
 * Tests fetching and web search against a local server that plays each site. serve_site picks its
 * answer by path and then by query, so one handler covers both tools, including bodies that never
 * end and replies that never come.
 */
#include "platform/environment.h"
#include "tests/support/test_server.h"
#include "tests/tools/tool_call.h"
#include "tools/fetch_url.h"
#include "tools/web_search.h"

namespace orva::test {
namespace {

using testing::StartsWith;

Task<> write_for_ever(BodyWriter& body) {
    // The loop has no end of its own; it stops only when a write throws or the coroutine is
    // destroyed, so the client has to stop reading.
    for (;;) co_await body.write(std::string(50'000, 'a'));
}

Task<Response> serve_site(const Request& request) {
    if (request.path == "/page")
        co_return bytes_response(200, "text/html", "<script>x</script><p>año &amp;lt;\n b</p>");
    if (request.path == "/endless") co_return streamed_response("text/plain", write_for_ever);
    if (request.path == "/silent") co_await sleep_until(never);
    if (request.query.starts_with("q=nada&")) co_return json_response(200, Json::object());
    // The query must arrive encoded, with & as %26 and the space as +. Any other request gets a
    // 404 with an empty body.
    if (!request.query.starts_with("q=a%26b+c&format=json")) co_return empty_response(404);
    co_return bytes_response(200, "application/json",
                             R"({"AbstractText":"T","AbstractSource":"S","AbstractURL":"U","Answer":"42",
        "RelatedTopics":[{"Topics":[{"Text":"uno","FirstURL":"u"},{"Text":"dos"}]},{"Text":"tres"}]})");
}

Router site() {
    Router router;
    for (const auto* path : {"/", "/{name}"}) router.add(Method::Get, path, serve_site);
    return router;
}

TEST(FetchUrl, GivesTextWithinItsLimitsOrSaysWhyNot) {
    const TestServer server(site());
    const auto tool = make_fetch_url_tool();
    // Entities are decoded once, so &amp;lt; becomes &lt; and not a bare bracket. The script's
    // content goes, and runs of white space become one space.
    EXPECT_EQ(output_of(*tool, {{"url", server.url("/page")}}), "año &lt; b");
    // Two bytes would split the ñ, so the cut moves back to the end of the "a".
    EXPECT_EQ(output_of(*tool, {{"url", server.url("/page")}, {"max_length", 2}}), "a\n\n[truncated]");
    // The server writes 50,000 bytes at a time, so the limit of 102400 falls inside the third
    // piece.
    EXPECT_EQ(output_of(*tool, {{"url", server.url("/endless")}}).size(), 102400u);

    EXPECT_THAT(error_of(*tool, {{"url", server.url("/none")}}), StartsWith("HTTP 404 while fetching"));
    EXPECT_THAT(error_of(*tool, {{"url", "http://127.0.0.1:4/"}}), StartsWith("Connection refused"));
    EXPECT_THAT(error_of(*tool, {{"url", "file:///etc/passwd"}}), StartsWith("Request failed: "));
    // The short limit keeps the test from waiting for a reply that never comes.
    EXPECT_THAT(error_of(*make_fetch_url_tool(50ms), {{"url", server.url("/silent")}}),
                StartsWith("Request timed out"));
}

TEST(WebSearch, ListsTheAbstractTheAnswerAndTheTopics) {
    const TestServer server(site());
    // Points the search at the local server, and is set before the tool is made.
    set_env("ORVA_SEARCH_URL", server.url());
    const auto tool = make_web_search_tool();
    // The abstract and the answer count towards the four results, so two topics fit and "tres" is
    // left out. Nested topics are flattened, and one without a URL has no brackets.
    EXPECT_EQ(output_of(*tool, {{"query", "a&b c"}, {"max_results", 4}}),
              "**S** — U\nT\n---\nAnswer: 42\n---\nuno (u)\n---\ndos");
    EXPECT_EQ(error_of(*tool, {{"query", "nada"}}), "Search failed: No results found");
    // This query gets the 404, but the failure reported is the empty body, which is not JSON.
    EXPECT_THAT(error_of(*tool, {{"query", "otra"}}),
                StartsWith("Search failed: Failed to parse response: "));
}

}  // namespace
}  // namespace orva::test
