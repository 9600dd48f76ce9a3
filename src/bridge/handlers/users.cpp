#include "bridge/handlers/users.h"

namespace orva {
namespace {

std::string fingerprint_in(const Json& body) {
    return string_member(body, "fingerprint").value_or("");
}

Response activation_response(const SignedIn& signed_in) {
    return json_response(
        200, Json{{"ok", true}, {"user", local_user_to_json(signed_in.user)}, {"token", signed_in.token}});
}

Response activation_response(const AwaitingApproval& awaiting) {
    const std::string_view message =
        awaiting.shown_as_owner
            ? "este fingerprint fue el del dueño: iniciar sesión con él exige la aprobación del dueño o su token"
            : "este cuerpo exige aprobación del perfil para iniciar sesión (modo always_ask)";
    return json_response(403, Json{{"error", "ACTIVATION_REQUIRES_APPROVAL"},
                                   {"message", message},
                                   {"pairing_code", awaiting.pairing_code}});
}

Json import_reply(const ImportState& import) {
    Json reply{{"ok", true}, {"status", import.status}};
    if (import.user) reply["user"] = local_user_to_json(*import.user);
    return reply;
}

}  // namespace

Task<IdentityReply> list_users(BridgeState& state) {
    const UserRegistry registry = CO_TRY(co_await state.identity.users.load());
    Json users = Json::array();
    for (const LocalUser& user : registry.users) users.push_back(local_user_to_json(user));
    co_return Json{{"users", std::move(users)}};
}

Task<IdentityReply> register_user(BridgeState& state, JsonBody<Json> body) {
    const LocalUser user = CO_TRY(co_await state.identity.users.register_user(
        string_member(*body, "nickname").value_or(""), string_member(*body, "avatar")));
    co_return Json{{"ok", true}, {"user", local_user_to_json(user)}, {"key_b64", user.key_b64.text}};
}

Task<IdentityReply> delete_user(BridgeState& state, PathParam fingerprint) {
    CO_TRY(co_await state.identity.users.remove(*fingerprint));
    co_return Json{{"ok", true}};
}

Task<IdentityReply> update_user_avatar(BridgeState& state, PathParam fingerprint, JsonBody<Json> body) {
    const LocalUser user =
        CO_TRY(co_await state.identity.users.set_avatar(*fingerprint, string_member(*body, "avatar")));
    co_return Json{{"user", local_user_to_json(user)}};
}

Task<IdentityResult<Response>> activate_user(BridgeState& state, const Request& request,
                                             JsonBody<Json> body) {
    const Activation activation = CO_TRY(co_await state.identity.users.activate(
        fingerprint_in(*body), request.peer.ip, locality_of(state.credentials, request)));
    co_return std::visit([](const auto& outcome) { return activation_response(outcome); }, activation);
}

Task<IdentityReply> user_import(BridgeState& state, const Request& request, JsonBody<ImportRequest> body) {
    const ImportReceipt receipt = CO_TRY(co_await state.identity.imports.submit(
        body->nickname, body->key_b64, request.peer.ip, locality_of(state.credentials, request)));
    Json reply = import_reply(receipt.state);
    if (receipt.state.status == ImportStatus::Pending) reply["fingerprint"] = receipt.fingerprint;
    if (receipt.newly_filed) {
        reply["message"] =
            "key recibida — espera la aprobación del dueño (polling: /auth/users/import/status/{fingerprint})";
    }
    co_return reply;
}

Task<Json> import_pending(BridgeState& state) {
    Json pending = Json::array();
    for (const PendingImport& entry : co_await state.identity.imports.pending()) {
        pending.push_back({{"fingerprint", entry.fingerprint},
                           {"nickname", entry.nickname},
                           {"created_at", entry.created_at}});
    }
    co_return Json{{"ok", true}, {"pending", std::move(pending)}};
}

Task<IdentityReply> import_approve(BridgeState& state, JsonBody<Json> body) {
    const LocalUser user = CO_TRY(co_await state.identity.imports.approve(fingerprint_in(*body)));
    co_return import_reply({ImportStatus::Active, user});
}

Task<IdentityReply> import_reject(BridgeState& state, JsonBody<Json> body) {
    CO_TRY(co_await state.identity.imports.reject(fingerprint_in(*body)));
    co_return Json{{"ok", true}, {"status", "rejected"}};
}

Task<Json> import_status(BridgeState& state, PathParam fingerprint) {
    co_return import_reply(co_await state.identity.imports.state_of(*fingerprint));
}

}  // namespace orva
