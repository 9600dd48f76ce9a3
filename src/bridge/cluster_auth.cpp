#include "bridge/cluster_auth.h"

#include "bridge/api_error.h"
#include "bridge/auth_middleware.h"
#include "bridge/judged_body.h"
#include "bridge/local_caller.h"
#include "cluster/headers.h"
#include "identity/key_store.h"

namespace orva {
namespace {

constexpr const char* token_needed = "Se requiere token de nodo o dispositivo aprobado";

/// Peers know these without a content type.
Response refusal(const FlatError& error) {
    Response response = to_response(error);
    response.headers.remove("content-type");
    return response;
}

Response unauthorized() {
    return refusal({token_needed, "CLUSTER_UNAUTHORIZED", 401});
}

/// A join replaces the node token, so whoever may join chooses who passes this gate: the owner, as long as
/// the bridge's authentication is on.
bool may_join(const Credentials& credentials, std::string_view token) {
    return !credentials.auth_token || credentials.recognise(token).token == TokenClass::Api;
}

/// A device is approved for exactly as long as its record stands in the file.
Task<std::optional<ClusterCaller>> find_device(std::string token_hash) {
    const auto device = co_await find_filed_device(std::move(token_hash));
    if (!device) co_return std::nullopt;
    co_return ClusterCaller{device->user_fp};
}

Task<std::optional<ClusterCaller>> identify(const Credentials& credentials, std::string token) {
    const TokenClass kind = credentials.recognise(token).token;
    if (token.empty() || kind == TokenClass::Revoked) co_return std::nullopt;
    if (kind == TokenClass::Api || kind == TokenClass::Node) co_return ClusterCaller{};
    co_return co_await find_device(sha256_hex(token));
}

bool names_another_owner(const Credentials& credentials, const Request& request) {
    const auto named = request.headers.find_ascii(cluster_header::owner);
    return named && credentials.owner_hash && *named != *credentials.owner_hash;
}

bool concerns_the_whole_body(std::string_view path) {
    return path.starts_with("/api/v1/cluster/") && path != "/api/v1/cluster/sessions";
}

/// Who presents the request's token at this moment, or why the gate refuses it now.
Task<Result<ClusterCaller, FlatError>> judge(const Credentials& credentials, const Request& request) {
    const auto caller =
        co_await identify(credentials, std::string(bearer_token(request.headers).value_or("")));
    if (!caller) co_return fail(FlatError{token_needed, "CLUSTER_UNAUTHORIZED", 401});
    if (names_another_owner(credentials, request)) {
        co_return fail(
            FlatError{"owner_hash distinto — no se sincroniza con otro dueño", "OWNER_MISMATCH", 403});
    }
    if (caller->user_fp && concerns_the_whole_body(request.path))
        co_return fail(FlatError{token_needed, "FORBIDDEN", 403});
    co_return *caller;
}

/// For a body that arrived after the gate: the caller as it stands once the body is complete.
Task<Result<void, Refusal>> judge_again(const Credentials& credentials, Request& request) {
    auto caller = co_await judge(credentials, request);
    if (!caller) co_return fail(Refusal{caller.error().status, refusal(caller.error()).body});
    request.attachment = *std::move(caller);
    co_return Result<void, Refusal>();
}

}  // namespace

Task<Response> cluster_auth(ClusterState& cluster, Request& request, Next next) {
    if (is_page_of_another_site(request, cluster.credentials) &&
        !co_await may_act_from_another_site(cluster.credentials, request))
        co_return foreign_origin_refusal();
    if (request.path == "/api/v1/cluster/status") co_return co_await next();

    if (request.path.starts_with("/api/v1/cluster/join/")) {
        if (!may_join(cluster.credentials, bearer_token(request.headers).value_or("")))
            co_return unauthorized();
        co_return co_await next();
    }

    auto caller = co_await judge(cluster.credentials, request);
    if (!caller) co_return refusal(caller.error());
    request.attachment = *std::move(caller);
    if (!request.body_source) co_return co_await next();
    const Credentials& credentials = cluster.credentials;
    JudgedBody body(request, [&credentials](Request& judged) { return judge_again(credentials, judged); });
    co_return co_await next();
}

}  // namespace orva
