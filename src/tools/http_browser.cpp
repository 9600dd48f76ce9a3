/*
 * Offers the browser tool by means of plain HTTP requests. `browse` settles the action and runs
 * the navigation under one overall time limit. The navigation requests the page, reads a bounded
 * body and leaves the conversion to text to the pool, where the result is cut to its own limit.
 */
#include "tools/http_browser.h"

#include "async/blocking.h"
#include "async/timeout.h"
#include "core/tool_schema.h"
#include "net/charset.h"
#include "net/http_client.h"
#include "support/text.h"
#include "tools/html_text.h"

namespace orva {
namespace {

// Covers the request, the reading of the body and the conversion together. The request's own 25s
// is shorter, so a request that exceeds it can report its own error first.
constexpr Duration navigation_limit = 30s;
// Bounds the raw page, 16 MiB, while the next limit bounds the text left once the markup is gone.
constexpr std::size_t max_page_bytes = std::size_t{16} << 20;
constexpr std::size_t max_text_bytes = 512000;

std::string page_text(std::string_view page, std::string_view content_type) {
    std::string text = html_to_text(decode_body(page, content_type));
    if (text.size() <= max_text_bytes) return text;
    return fmt::format("{}...\n[Body truncated at {} characters]", first_bytes(text, max_text_bytes),
                       max_text_bytes);
}

// Takes the URL by value, since the coroutine needs it while it is suspended.
Task<ToolOutput> navigate(std::string url) {
    auto response =
        co_await send_request({.url = url, .headers = {{"user-agent", "ORVA-Browser/1.0"}}, .timeout = 25s});
    if (!response) co_return fail("Request failed: {}", response.error());
    if (!response->is_success()) {
        // A status without a known phrase gives an empty one, which is shown as "Unknown".
        const std::string_view reason = reason_phrase(response->status());
        co_return fail("HTTP {}: {}", response->status(), reason.empty() ? "Unknown" : reason);
    }
    const std::string type(response->headers().find_ascii("content-type").value_or(""));
    auto body = co_await response->read_up_to(max_page_bytes);
    if (!body) co_return fail("Request failed: {}", body.error());
    co_return co_await blocking([page = *std::move(body), type] { return page_text(page, type); });
}

Task<ToolOutput> browse(Json arguments, ToolContext) {
    const std::string action = CO_TRY(required_string_arg(arguments, "action"));
    // These actions are refused before the URL is read, so the answer names the real obstacle and
    // not a missing argument.
    if (action == "screenshot") co_return fail("Screenshot requires headless browser service");
    if (action == "execute_js") co_return fail("JS execution requires headless browser service");
    if (action != "navigate") co_return fail("Unknown browser action: {}", action);

    const std::string url = CO_TRY(required_string_arg(arguments, "url"));
    auto page = co_await with_timeout(navigation_limit, navigate(url));
    // An empty `page` means that the time ran out, and 30s is shown as 30000ms. A failure of the
    // navigation itself arrives as a value and is passed on below.
    if (!page) co_return fail("Request timed out after {}ms:\n{}", navigation_limit / 1ms, url);
    co_return *std::move(page);
}

}  // namespace

std::unique_ptr<Tool> make_http_browser_tool() {
    return make_async_tool(
        {"browser", "Interact with web pages (navigate, read content)",
         ToolSchema()
             .required("action", "string", "Action to perform")
             .one_of({"navigate", "screenshot", "execute_js"})
             .optional("url", "string", "URL to navigate to (required for navigate)")
             .optional("js", "string", "JavaScript code to execute (required for execute_js)")
             .build()},
        browse);
}

}  // namespace orva
