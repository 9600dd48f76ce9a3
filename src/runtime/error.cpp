#include "runtime/error.h"

namespace orva {
namespace {

struct Wording {
    std::string_view code;
    std::string_view fixed_message = {};
};

Wording wording_of(RuntimeError::Kind kind) {
    using enum RuntimeError::Kind;
    switch (kind) {
    case SessionNotFound: return {"SESSION_NOT_FOUND", "Session not found"};
    case SessionBusy: return {"SESSION_BUSY", "Session is busy"};
    case Engine: return {"ENGINE_ERROR"};
    case PolicyViolation: return {"POLICY_VIOLATION"};
    case ConfirmationDenied: return {"CONFIRMATION_DENIED", "Tool execution denied by user"};
    case CircuitBreakerOpen: return {"CIRCUIT_BREAKER_OPEN", "Tool blocked: circuit breaker open"};
    case Timeout: return {"TIMEOUT", "Operation timed out"};
    case Config: return {"CONFIG_ERROR"};
    case NotAwaited: return {"PERMISSION_NOT_FOUND", "No tool call awaits this decision"};
    case Internal: break;
    }
    return {"INTERNAL_ERROR"};
}

}  // namespace

std::string_view RuntimeError::code() const {
    return wording_of(kind).code;
}

std::string_view RuntimeError::message() const {
    const auto fixed = wording_of(kind).fixed_message;
    return fixed.empty() ? std::string_view(detail) : fixed;
}

}  // namespace orva
