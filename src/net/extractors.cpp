#include "net/extractors.h"

#include "async/blocking.h"
#include "support/encoding.h"
#include "support/text.h"
#include "support/utf8.h"

namespace orva {
namespace {

/// Decoding more than this could hold up the loop for a millisecond.
constexpr std::size_t large_body = 64 * 1024;

bool has_json_type(const Headers& headers) {
    const std::string_view content_type = headers.find("content-type").value_or("");
    const std::string type = to_ascii_lower(trim(content_type.substr(0, content_type.find(';')), " \t"));
    return type == "application/json" || (type.starts_with("application/") && type.ends_with("+json"));
}

}  // namespace

Task<Result<std::any, Refusal>> receive_body(const Request& request, BodyFormat format) {
    if (format.needs_json_type && !has_json_type(request.headers)) {
        co_return fail(Refusal{415, "Expected request with `Content-Type: application/json`"});
    }
    auto bytes = co_await request.read_body();
    if (!bytes) co_return fail(std::move(bytes).error());
    if (bytes->size() <= large_body) co_return format.decode(*std::move(bytes));
    co_return co_await blocking(
        [decode = format.decode, bytes = *std::move(bytes)]() mutable { return decode(std::move(bytes)); });
}

Result<PathParam, Refusal> extract(Tag<PathParam>, const Request& request) {
    std::string value = percent_decode(request.path_parameter);
    if (!is_valid_utf8(value)) return fail(Refusal{400, "Invalid URL: Invalid UTF-8 in the path parameter"});
    return PathParam{{std::move(value)}};
}

namespace detail {

Result<std::any, Refusal> keep_bytes(std::string bytes) {
    return std::any(std::move(bytes));
}

Result<std::any, Refusal> decode_text(std::string bytes) {
    const std::size_t valid = valid_utf8_size(bytes);
    if (valid == bytes.size()) return keep_bytes(std::move(bytes));
    return fail(Refusal{
        400, fmt::format("Request body didn't contain valid UTF-8: invalid sequence from index {}", valid)});
}

Refusal json_refusal(std::string_view text, std::string_view error) {
    if (const auto parsed = parse_json(text); !parsed) {
        return {400, fmt::format("Failed to parse the request body as JSON: {}", parsed.error())};
    }
    return {422, fmt::format("Failed to deserialize the JSON body into the target type: {}", error)};
}

}  // namespace detail
}  // namespace orva
