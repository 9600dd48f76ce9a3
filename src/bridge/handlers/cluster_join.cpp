#include "bridge/handlers/cluster_join.h"

namespace orva {
namespace {

FlatError join_refusal(const JoinError& error) {
    return {error.message, error.code, error.status};
}

}  // namespace

Task<FlatResult<>> join_request(ClusterState& cluster, JsonBody<JoinRequestPayload> body) {
    const auto pending = CO_TRY((co_await request_join(cluster, *body)).map_error(join_refusal));
    co_return Json{{"pairing_code", pending.pairing_code}, {"master_url", pending.master_url}};
}

Task<FlatResult<>> join_status(ClusterState& cluster, PathParam code) {
    const auto granted = CO_TRY((co_await poll_join(cluster, *code)).map_error(join_refusal));
    Json reply = granted ? to_json(*granted) : Json::object();
    reply["approved"] = granted.has_value();
    co_return reply;
}

}  // namespace orva
