/*
 * Fetches a page over HTTP and turns it into text for the model. The call takes the URL from its
 * arguments, sends the request, reads at most `max_body_bytes` of the body and decodes it by the
 * content type. The caller's `max_length` is applied last, to the finished text. A step that fails
 * ends the call with a message of its own.
 */
#include "tools/fetch_url.h"

#include <functional>

#include "async/blocking.h"
#include "core/tool_schema.h"
#include "net/charset.h"
#include "net/http_client.h"
#include "support/text.h"
#include "tools/html_text.h"

namespace orva {
namespace {

constexpr std::size_t max_body_bytes = 102400;

std::string describe_failure(const ClientError& error, std::string_view url, Duration time_limit) {
    switch (error.kind) {
    case ClientError::Kind::Timeout:
        return fmt::format("Request timed out after {} seconds", time_limit / 1s);
    case ClientError::Kind::Connect: return fmt::format("Connection refused when trying to reach '{}'", url);
    default: return fmt::format("Request failed: {}", error);
    }
}

// Searches within the header, since it often carries parameters too, as in "text/html;
// charset=utf-8".
bool is_html(std::string_view content_type) {
    return contains(content_type, "text/html") || contains(content_type, "application/xhtml");
}

Task<ToolOutput> fetch_url(Duration time_limit, Json arguments, ToolContext) {
    const std::string url = CO_TRY(required_string_arg(arguments, "url"));
    auto response =
        co_await send_request({.url = url, .headers = {{"user-agent", "ORVA/1.0"}}, .timeout = time_limit});
    if (!response) co_return fail(describe_failure(response.error(), url, time_limit));
    if (!response->is_success()) co_return fail("HTTP {} while fetching '{}'", response->status(), url);

    // Empty when the header is absent, and the body is then decoded as plain text rather than
    // stripped of tags.
    std::string type(response->headers().find_ascii("content-type").value_or(""));
    auto body = co_await response->read_up_to(max_body_bytes);
    if (!body) co_return fail("Failed to read response body: {}", body.error());

    std::string text;
    if (is_html(type)) {
        // Stripping a page runs several expressions over all of it, so it goes to the pool instead
        // of holding up the loop.
        text = co_await blocking([page = *std::move(body), type = std::move(type)] {
            return html_to_text(decode_page(page, type));
        });
    } else {
        text = decode_body(*body, type);
    }

    // Without the argument the limit is the text's own size, so nothing is cut. With 500 and a
    // text of 2000 bytes, the first 500 are kept at most, and the note comes on top of them.
    const std::size_t max_length = u64_member(arguments, "max_length").value_or(text.size());
    if (text.size() <= max_length) co_return text;
    co_return fmt::format("{}{}", first_bytes(text, max_length), truncation_note);
}

}  // namespace

std::unique_ptr<Tool> make_fetch_url_tool(Duration time_limit) {
    return make_async_tool(
        {"fetch_url",
         "Fetch content from a URL. Returns the text content of the page (stripped of HTML tags if the content "
         "type is HTML). Respects the 100 KB response limit.",
         ToolSchema()
             .required("url", "string", "The URL to fetch")
             .optional(
                 "max_length", "integer",
                 "Maximum number of characters to return (optional, default: full response up to 100 KB)")
             .build()},
        std::bind_front(fetch_url, time_limit));
}

}  // namespace orva
