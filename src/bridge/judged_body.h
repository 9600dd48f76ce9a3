#pragma once

// A request's body that is handed on only once its caller has been judged again. Loop thread only.

#include <functional>

#include "net/request.h"

namespace orva {

/// Reads the body, then judges its caller again: what was revoked or deleted while the body was on its way
/// counts. `judge` attaches the caller as it stands now, or gives the refusal that takes the body's place.
/// Lives in a gate's frame, which the request's handler returns within.
class JudgedBody final : public BodySource {
public:
    using Judge = std::function<Task<Result<void, Refusal>>(Request&)>;

    JudgedBody(Request& request, Judge judge);
    JudgedBody(const JudgedBody&) = delete;
    JudgedBody& operator=(const JudgedBody&) = delete;
    ~JudgedBody();

    Task<Result<std::string, Refusal>> read_body(std::size_t limit) override;

private:
    Request& request_;
    BodySource& source_;
    Judge judge_;
};

}  // namespace orva
