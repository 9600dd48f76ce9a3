#include "bridge/judged_body.h"

#include <utility>

namespace orva {

JudgedBody::JudgedBody(Request& request, Judge judge)
    : request_(request), source_(*std::exchange(request.body_source, this)), judge_(std::move(judge)) {}

JudgedBody::~JudgedBody() {
    request_.body_source = &source_;
}

Task<Result<std::string, Refusal>> JudgedBody::read_body(std::size_t limit) {
    auto body = co_await source_.read_body(limit);
    if (!body) co_return body;
    if (auto judged = co_await judge_(request_); !judged) co_return fail(std::move(judged).error());
    co_return body;
}

}  // namespace orva
