#include "bridge/handlers/devices.h"

namespace orva {
namespace {

/// A body that joins as a kiosk reads the token under the name "node_token".
Json grant_reply(const PairingGrant& grant) {
    return {{"device_token", grant.device_token},
            {"node_token", grant.device_token},
            {"owner_hash", grant.owner_hash},
            {"device_id", grant.device_id}};
}

}  // namespace

IdentityReply pair_request(BridgeState& state, const Request& request, JsonBody<PairRequest> body) {
    const std::string code =
        TRY(state.identity.pairing.request_device(body->device_name, body->device_type, request.peer.ip));
    return Json{{"pairing_code", code}};
}

IdentityReply pair_pending(BridgeState& state, AuthIdentity caller) {
    const Profile viewer =
        TRY(profile_of(caller, "solo usuarios o el dueño pueden ver solicitudes de emparejamiento"));
    const std::uint64_t now = state.identity.pairing.clock();
    Json pending = Json::array();
    for (const PairingRequest& request : state.identity.pairing.pending(viewer)) {
        pending.push_back({{"code", request.code},
                           {"device_name", request.device_name},
                           {"device_type", request.device_type},
                           {"created_at", request.created_at},
                           {"expires_in_secs", request.seconds_left(now)}});
    }
    return Json{{"pending", std::move(pending)}};
}

Task<IdentityReply> pair_approve(BridgeState& state, const Request& request, AuthIdentity caller,
                                 JsonBody<PairCodeRequest> body) {
    const Profile approver = CO_TRY(profile_of(caller, may_not_approve));
    const auto [grant, device] = CO_TRY(co_await state.identity.users.approve_device(
        body->code, body->name, approver, std::string(bearer_token(request.headers).value_or(""))));
    Json reply = grant_reply(grant);
    reply["device"] = {{"name", device.name}, {"type", device.type}, {"created_at", device.created_at}};
    co_return reply;
}

IdentityReply pair_reject(BridgeState& state, AuthIdentity caller, JsonBody<PairCodeRequest> body) {
    const Profile profile = caller.kind == AuthIdentity::Kind::User ? Profile(caller.id) : Profile();
    const std::string code = TRY(state.identity.pairing.reject(body->code, profile));
    return Json{{"status", "ok"}, {"rejected", code}};
}

IdentityReply pair_status(BridgeState& state, const Request& request, PathParam code) {
    const auto grant = TRY(state.identity.pairing.collect(*code, request.peer.ip));
    Json reply = grant ? grant_reply(*grant) : Json::object();
    reply["approved"] = grant.has_value();
    return reply;
}

Task<IdentityReply> list_devices(BridgeState& state, AuthIdentity caller) {
    const Profile viewer = CO_TRY(profile_of(caller, "solo usuarios o el dueño gestionan dispositivos"));
    Json devices = Json::array();
    for (const DeviceInfo& device : co_await state.credentials.devices.list(viewer)) {
        devices.push_back({{"id", device.token_hash},
                           {"name", device.name},
                           {"type", device.type},
                           {"created_at", device.created_at},
                           {"last_seen", device.last_seen},
                           {"active", true}});
    }
    co_return Json{{"devices", std::move(devices)}};
}

Task<IdentityReply> revoke_device(BridgeState& state, PathParam id, AuthIdentity caller) {
    const Profile profile = CO_TRY(profile_of(caller, "solo usuarios o el dueño revocan dispositivos"));
    CO_TRY(co_await state.credentials.revoke_device(*id, profile));
    co_return Json{{"status", "ok"}, {"revoked", *id}};
}

}  // namespace orva
