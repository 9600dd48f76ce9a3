/*
 * Both methods lean on the request itself: `authority` may return a view into it and `read_body`
 * uses its fields, so it must outlive them.
 */
#include "net/request.h"

namespace orva {

std::string_view Request::authority() const {
    if (!target_authority.empty()) return target_authority;
    return headers.find("host").value_or("");
}

Task<Result<std::string, Refusal>> Request::read_body() const {
    if (!body_source) co_return std::string();
    co_return co_await body_source->read_body(body_limit);
}

}  // namespace orva
