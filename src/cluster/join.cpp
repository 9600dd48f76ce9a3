#include "cluster/join.h"

#include "net/http_client.h"
#include "support/encoding.h"
#include "support/text.h"

namespace orva {
namespace {

constexpr Duration answer_limit = 8s;
constexpr std::size_t longest_answer = 64 * 1024;
constexpr const char* default_device_name = "Kiosk";

struct OwnerAnswer {
    int status;
    bool is_success;
    Json body;  ///< Null when it is not JSON.
};

Task<JoinResult<OwnerAnswer>> ask_owner(ClientRequest request) {
    request.timeout = answer_limit;
    auto reply = co_await send_request(std::move(request));
    if (!reply) {
        co_return fail(
            JoinError{fmt::format("No se pudo contactar al PC: {}", reply.error()), "MASTER_UNREACHABLE"});
    }
    const std::string text = (co_await reply->read_all(longest_answer)).value_or("");
    co_return OwnerAnswer{reply->status(), reply->is_success(), parse_json(text).value_or(Json())};
}

/// Dots are escaped too, or ".." would climb the path.
std::string path_segment(std::string_view text) {
    return replace_all(percent_encode(text), ".", "%2E");
}

JoinResult<JoinCredentials> read_approval(const Json& approval, std::string master_url) {
    JoinCredentials granted{
        .node_token = string_member(approval, "node_token").value_or(""),
        .owner_hash = string_member(approval, "owner_hash").value_or(""),
        .master_url = std::move(master_url),
        .device_name = string_member(approval, "device_id").value_or(default_device_name),
    };
    if (granted.node_token.empty() || granted.owner_hash.empty()) {
        return fail(JoinError{"El PC no entregó node_token/owner_hash completos.", "INCOMPLETE_CREDENTIALS"});
    }
    return granted;
}

Task<> adopt(ClusterState& cluster, JoinCredentials granted) {
    co_await cluster.join_file.save(granted);
    cluster.credentials.node_token = granted.node_token;
    cluster.credentials.owner_hash = granted.owner_hash;
    cluster.peers.follow(granted.master_url);
    cluster.joined = std::move(granted);
}

}  // namespace

Task<JoinResult<PendingJoin>> request_join(ClusterState& cluster, JoinRequestPayload request) {
    const auto master_url = request.master_url ? request.master_url : cluster.peers.master_base_url();
    if (!master_url) {
        co_return fail(
            JoinError{"No se encontró el PC del dueño (¿misma red?). Escribe su dirección manualmente.",
                      "NO_MASTER_FOUND", 404});
    }
    const std::string_view name = trim(request.device_name);
    const Json device{{"device_name", name.empty() ? default_device_name : name}, {"device_type", "kiosk"}};
    const OwnerAnswer answer = CO_TRY(co_await ask_owner({.method = Method::Post,
                                                          .url = *master_url + "/api/v1/auth/pair/request",
                                                          .headers = {{"content-type", "application/json"}},
                                                          .body = to_text(device)}));
    if (!answer.is_success) {
        co_return fail(
            JoinError{fmt::format("El PC rechazó la solicitud (HTTP {})", describe_status(answer.status)),
                      "MASTER_REJECTED", answer.status});
    }
    const std::string code = string_member(answer.body, "pairing_code").value_or("");
    if (code.empty())
        co_return fail(JoinError{"El PC no devolvió un código de emparejamiento.", "MASTER_NO_CODE"});
    cluster.join_codes.remember(code, *master_url);
    co_return PendingJoin{code, *master_url};
}

Task<JoinResult<std::optional<JoinCredentials>>> poll_join(ClusterState& cluster, std::string code) {
    // Any other body could claim an approval.
    const auto master_url = cluster.join_codes.issuer(code);
    if (!master_url)
        co_return fail(JoinError{"Se perdió el PC del dueño en el cluster.", "NO_MASTER_FOUND", 404});

    const std::string url =
        fmt::format("{}/api/v1/auth/pair/status/{}", *master_url, path_segment(to_upper(trim(code))));
    const OwnerAnswer answer = CO_TRY(co_await ask_owner({.url = url}));
    if (answer.status == 404) co_return std::nullopt;
    if (!answer.is_success) {
        co_return fail(JoinError{fmt::format("El PC respondió HTTP {}", describe_status(answer.status)),
                                 "MASTER_REJECTED", answer.status});
    }
    if (bool_member(answer.body, "approved") != true) co_return std::nullopt;

    JoinCredentials granted = CO_TRY(read_approval(answer.body, *master_url));
    co_await adopt(cluster, granted);
    co_return granted;
}

}  // namespace orva
