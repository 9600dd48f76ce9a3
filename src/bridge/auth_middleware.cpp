#include "bridge/auth_middleware.h"

#include "bridge/access_rules.h"
#include "bridge/auth_identity.h"
#include "bridge/local_caller.h"
#include "identity/user_registry.h"
#include "support/encoding.h"
#include "support/text.h"

namespace orva {
namespace {

using Kind = AuthIdentity::Kind;

Kind kind_of(TokenClass token) {
    switch (token) {
    case TokenClass::Api: return Kind::Owner;
    case TokenClass::Device: return Kind::Device;
    case TokenClass::Node: return Kind::Node;
    case TokenClass::BoundDevice:
    case TokenClass::User: return Kind::User;
    case TokenClass::Revoked:
    case TokenClass::Unknown: break;
    }
    return Kind::Guest;
}

bool is_recognised(const std::optional<TokenHolder>& caller) {
    return caller && kind_of(caller->token) != Kind::Guest;
}

bool is_setup(const Request& request) {
    return request.method == Method::Post && request.path == "/api/v1/auth/setup";
}

/// A page cannot give its event source a header, so the global stream takes the token from the query too:
/// from the first "token" member, percent-decoded. A "+" stays itself, as a base64 token holds it.
std::optional<TokenHolder> query_token_holder(const Credentials& credentials, const Request& request) {
    if (request.path != "/api/v1/events") return std::nullopt;
    for (const std::string_view piece : split(request.query, '&')) {
        const auto [key, value] = split_once(piece, "=").value_or(std::pair(piece, std::string_view()));
        if (percent_decode(key) == "token") return credentials.recognise(percent_decode(value));
    }
    return std::nullopt;
}

}  // namespace

Task<Response> auth_middleware(BridgeState& state, Request& request, Next next) {
    if (is_public(request.method, request.path)) co_return co_await next();
    if (is_setup(request) && co_await is_local_caller_without_owner(request)) co_return co_await next();
    if (!state.credentials.auth_token) {
        request.attachment = AuthIdentity{Kind::Unrestricted};
        co_return co_await next();
    }

    std::optional<TokenHolder> caller;
    const auto bearer = bearer_token(request.headers);
    if (bearer) caller = state.credentials.recognise(*bearer);
    if (caller && caller->token == TokenClass::Unknown) {
        if (auto user = co_await find_user_by_auth_token(std::string(*bearer))) {
            caller = {TokenClass::User, *std::move(user)};
        }
    }
    if (!is_recognised(caller)) {
        if (auto other = query_token_holder(state.credentials, request); is_recognised(other)) caller = other;
    }

    if (!caller || caller->token == TokenClass::Revoked) co_return empty_response(401);
    if (!admits(caller->token, request.method, request.path)) co_return empty_response(403);
    request.attachment = AuthIdentity{kind_of(caller->token), std::move(caller->id)};
    co_return co_await next();
}

}  // namespace orva
