#include "bridge/auth_middleware.h"

#include "bridge/access_rules.h"
#include "bridge/auth_identity.h"
#include "support/crypto.h"
#include "support/text.h"

namespace orva {
namespace {

using Kind = AuthIdentity::Kind;

struct Caller {
    TokenClass token;
    AuthIdentity identity = {};
};

Caller recognise(const BridgeState& state, std::string_view token) {
    if (constant_time_equal(token, *state.auth_token)) return {TokenClass::Api, {Kind::Owner}};
    return {TokenClass::Unknown};
}

/// A page cannot give its event source a header, so the global stream takes the token from the query too.
std::optional<std::string_view> query_token(const Request& request) {
    if (request.path != "/api/v1/events") return std::nullopt;
    for (const std::string_view piece : split(request.query, '&')) {
        if (const auto token = strip_prefix(piece, "token=")) return token;
    }
    return std::nullopt;
}

}  // namespace

Task<Response> auth_middleware(BridgeState& state, Request& request, Next next) {
    if (is_public(request.method, request.path)) co_return co_await next();
    if (!state.auth_token) {
        request.attachment = AuthIdentity{Kind::Unrestricted};
        co_return co_await next();
    }

    std::optional<Caller> caller;
    if (const auto bearer = bearer_token(request.headers)) caller = recognise(state, *bearer);
    if (const auto token = query_token(request); token && (!caller || caller->token == TokenClass::Unknown)) {
        if (Caller other = recognise(state, *token); other.token == TokenClass::Api) caller = other;
    }
    if (!caller || caller->token == TokenClass::Revoked) co_return empty_response(401);
    if (!admits(caller->token, request.method, request.path)) co_return empty_response(403);
    request.attachment = std::move(caller->identity);
    co_return co_await next();
}

}  // namespace orva
