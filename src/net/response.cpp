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

Response shared_response(int status, std::string content_type, SharedBytes body) {
    Response response = bytes_response(status, std::move(content_type), {});
    response.shared_body = std::move(body);
    return response;
}

Response json_response(int status, const Json& value) {
    return bytes_response(status, "application/json", to_text(value));
}

Response to_response(Refusal refusal) {
    return text_response(refusal.status, std::move(refusal.text));
}

}  // namespace orva
