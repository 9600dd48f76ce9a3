#include "net/request.h"

namespace orva {

Task<Result<std::string, Refusal>> Request::read_body() const {
    if (!body_source) co_return std::string();
    co_return co_await body_source->read_body(body_limit);
}

}  // namespace orva
