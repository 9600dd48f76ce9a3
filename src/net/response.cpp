/*
 * Builds the plain kinds of reply that handlers return; text and JSON go through `bytes_response`,
 * which sets the content type.
 */
#include "net/response.h"

namespace orva {

Response empty_response(int status) {
    return {.status = status};
}

Response bytes_response(int status, std::string content_type, std::string body) {
    Response response{.status = status, .body = std::move(body)};
    response.headers.add("content-type", std::move(content_type));
    return response;
}

Response text_response(int status, std::string text) {
    return bytes_response(status, "text/plain; charset=utf-8", std::move(text));
}

Response json_response(int status, const Json& value) {
    return bytes_response(status, "application/json", to_text(value));
}

namespace {

// The `Producer` keeps only the view, so the bytes behind it must last until the write has ended.
Task<> write_bytes(BodyWriter& body, std::string_view bytes) {
    co_await body.write(bytes);
}

}  // namespace

Response static_bytes_response(std::string content_type, std::string_view bytes) {
    Response response = streamed_response(std::move(content_type), write_bytes, bytes);
    // A single write sends just these bytes, so the length is known before the stream starts.
    response.stream_length = bytes.size();
    return response;
}

Response to_response(Refusal refusal) {
    return text_response(refusal.status, std::move(refusal.text));
}

}  // namespace orva
