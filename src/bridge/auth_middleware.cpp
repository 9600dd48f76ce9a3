#include "bridge/auth_middleware.h"

#include <utility>

#include "bridge/access_rules.h"
#include "bridge/api_error.h"
#include "bridge/auth_identity.h"
#include "bridge/judged_body.h"
#include "bridge/local_caller.h"
#include "identity/user_registry.h"
#include "net/query.h"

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

/// Whom `token` stands for at this moment. Awaited at once by its callers, which keep `token`.
Task<TokenHolder> holder_of_token(Credentials& credentials, std::string_view token) {
    TokenHolder holder = credentials.recognise(token);
    // Another daemon on the same home may have paired, revoked or forgotten the caller's device.
    if (holder.token != TokenClass::Api && co_await credentials.devices.look_for_changes())
        holder = credentials.recognise(token);
    if (holder.token == TokenClass::Unknown) {
        if (auto user = co_await find_user_by_auth_token(std::string(token)))
            holder = {TokenClass::User, *std::move(user)};
    }
    co_return holder;
}

/// Whom the bearer, or the event stream's query token, stands for at this moment; nobody without either.
/// A page cannot give its event source a header, so the global stream takes the token from the query too,
/// for whomever it names. Awaited at once by its callers, which keep `presented`: every request passes here.
Task<std::optional<TokenHolder>> holder_of(Credentials& credentials, const PresentedCredentials& presented) {
    std::optional<TokenHolder> caller;
    if (presented.bearer) caller = co_await holder_of_token(credentials, *presented.bearer);
    if (is_recognised(caller) || presented.path != "/api/v1/events") co_return caller;
    if (const auto token = first_query_member(presented.query, "token")) {
        if (auto other = co_await holder_of_token(credentials, *token); is_recognised(other)) caller = other;
    }
    co_return caller;
}

Task<bool> names_somebody(Credentials& credentials, const Request& request) {
    if (needs_owner_token_from_other_sites(request.method, request.path))
        co_return shows_owner_token(credentials, request);
    co_return is_recognised(co_await holder_of(credentials, presented_credentials(request)));
}

Task<Result<void, Refusal>> judge_again(BridgeState& state, Request& request) {
    auto caller = co_await judge_caller(state, presented_credentials(request));
    if (!caller) co_return fail(Refusal{caller.error(), ""});
    request.attachment = *std::move(caller);
    co_return Result<void, Refusal>();
}

}  // namespace

PresentedCredentials presented_credentials(const Request& request) {
    const auto bearer = bearer_token(request.headers);
    return {.method = request.method,
            .path = request.path,
            .query = request.query,
            .bearer = bearer ? std::optional<std::string>(*bearer) : std::nullopt};
}

Task<Result<AuthIdentity, int>> judge_caller(BridgeState& state, PresentedCredentials presented) {
    if (!state.credentials.auth_token) co_return AuthIdentity{Kind::Unrestricted};

    auto caller = co_await holder_of(state.credentials, presented);
    if (!caller || caller->token == TokenClass::Revoked) co_return fail(401);
    if (!admits(caller->token, presented.method, presented.path)) co_return fail(403);
    co_return AuthIdentity{kind_of(caller->token), std::move(caller->id)};
}

Task<> until_withdrawn(BridgeState& state, PresentedCredentials presented, AuthIdentity caller) {
    // Judged first once more, for a withdrawal may have come since the gate.
    Credentials& credentials = state.credentials;
    // Another daemon on the same home withdraws a device only in the files, so the stream of a caller that
    // may be a paired device looks at them in time, also when nobody asks this daemon anything.
    const bool looks = caller.kind == Kind::Device || caller.kind == Kind::User;
    while (true) {
        const std::uint64_t seen = credentials.withdrawals;
        if (co_await judge_caller(state, presented) != caller) co_return;
        while (credentials.withdrawals == seen) {
            const Deadline look = looks ? credentials.devices.next_look() : never;
            if (!co_await credentials.withdrawn.wait(look)) co_await credentials.devices.look_for_changes();
        }
    }
}

Task<bool> may_act_from_another_site(Credentials& credentials, const Request& request) {
    co_return is_open_to_every_page(request.method, request.path) ||
        co_await names_somebody(credentials, request);
}

Response foreign_origin_refusal() {
    return to_response(
        FlatError{"una página de otro sitio no puede hacer esta petición", "FOREIGN_ORIGIN", 403});
}

Task<Response> auth_middleware(BridgeState& state, Request& request, Next next) {
    // Asked here rather than in a gate of its own, which every request would pay for.
    if (is_page_of_another_site(request, state.credentials) &&
        !co_await may_act_from_another_site(state.credentials, request))
        co_return foreign_origin_refusal();
    if (is_public(request.method, request.path)) co_return co_await next();

    auto caller = co_await judge_caller(state, presented_credentials(request));
    if (!caller) co_return empty_response(caller.error());
    const bool judged_again = caller->kind != Kind::Unrestricted && request.body_source;
    request.attachment = *std::move(caller);
    if (!judged_again) co_return co_await next();
    JudgedBody body(request, [&state](Request& judged) { return judge_again(state, judged); });
    co_return co_await next();
}

}  // namespace orva
