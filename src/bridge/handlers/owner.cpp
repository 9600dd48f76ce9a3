#include "bridge/handlers/owner.h"

#include "support/encoding.h"
#include "support/text.h"

namespace orva {
namespace {

Json public_owner(const KeyStore& store) {
    return {{"fingerprint", key_fingerprint(store.key)},
            {"created_at", store.created_at},
            {"kind", store.kind},
            {"name", store.name},
            {"avatar", store.avatar}};
}

/// The whole fingerprint would sign anybody in as that user.
Json public_user(const LocalUser& user) {
    return {{"fingerprint", first_chars(user.fingerprint, 8)},
            {"nickname", user.nickname},
            {"last_seen", user.last_seen},
            {"avatar", user.avatar}};
}

/// A member that is there but is no text clears, like an empty one.
std::optional<std::string> changed_text(const Json& body, std::string_view key) {
    if (!body.contains(key)) return std::nullopt;
    return string_member(body, key).value_or("");
}

}  // namespace

Task<Json> auth_status(BridgeState& state) {
    const UserRegistry registry = co_await user_registry_or_empty();
    const LoginMode login_mode = co_await state.identity.settings.read_login_mode();
    const auto body_name = co_await state.identity.settings.read_body_name();
    const auto store = co_await keystore_load_ok();

    Json users = Json::array();
    for (const LocalUser& user : registry.users) users.push_back(public_user(user));
    co_return Json{{"has_master_key", store.has_value()},
                   {"needs_setup", !store},
                   {"owner", store ? public_owner(*store) : Json()},
                   {"users", std::move(users)},
                   {"login_mode", login_mode},
                   {"body_name", body_name}};
}

Task<IdentityReply> setup_auth(BridgeState& state, JsonBody<AuthSetupRequest> body) {
    const std::string kind = body->kind.value_or("random");
    const OwnerSetup setup{
        .kind = parse_enum<KeyKind>(kind),
        .passphrase = body->passphrase.value_or(SecretText{}),
        .name = body->name,
        .token = body->token,
    };
    const KeyStore store = CO_TRY(co_await state.identity.owner.set_up(setup));

    const auto& token = state.credentials.auth_token;
    co_return Json{
        {"status", "ok"},
        {"auth", token ? "enabled" : "disabled"},
        {"name", body->name},
        {"kind", kind},
        {"public_key", store.kind == KeyKind::Random ? Json(base64_encode(store.key.bytes)) : Json()},
        {"token", token}};
}

Json disable_auth(BridgeState& state) {
    state.credentials.auth_token.reset();
    return {{"status", "ok"}, {"auth", "disabled"}};
}

Task<IdentityReply> export_key() {
    const auto store = co_await keystore_load_ok();
    if (!store) co_return fail(IdentityError::not_found("NO_KEY", "No hay master key en disco"));
    co_return Json{{"ok", true},
                   {"version", store->version},
                   {"kind", store->kind},
                   {"key_b64", base64_encode(store->key.bytes)},
                   {"created_at", store->created_at}};
}

Task<IdentityReply> owner_login(BridgeState& state, const Request& request,
                                JsonBody<OwnerLoginRequest> body) {
    const auto [store, token] =
        CO_TRY(co_await log_in_owner(body->fingerprint, locality_of(state.credentials, request)));
    const Json session{{"identity", "owner"},
                       {"token", token},
                       {"fingerprint", key_fingerprint(store.key)},
                       {"created_at", store.created_at},
                       {"kind", store.kind}};
    co_return Json{{"ok", true}, {"session", session}};
}

Task<IdentityReply> logout(BridgeState& state) {
    CO_TRY(co_await state.identity.owner.log_out());
    co_return Json{{"ok", true}, {"needs_setup", true}};
}

Task<IdentityReply> update_owner(BridgeState& state, JsonBody<Json> body) {
    const OwnerChanges changes{.name = changed_text(*body, "name"), .avatar = changed_text(*body, "avatar")};
    const KeyStore store = CO_TRY(co_await state.identity.owner.update(changes));
    co_return Json{{"name", store.name}, {"avatar", store.avatar}};
}

Task<Json> get_body_name(BridgeState& state) {
    const auto name = co_await state.identity.settings.read_body_name();
    co_return Json{{"name", name}};
}

Task<IdentityReply> set_body_name(BridgeState& state, JsonBody<Json> body) {
    CO_TRY(co_await state.identity.settings.set_body_name(string_member(*body, "name").value_or("")));
    co_return co_await get_body_name(state);
}

Task<Json> get_login_mode(BridgeState& state) {
    const LoginMode mode = co_await state.identity.settings.read_login_mode();
    co_return Json{{"mode", mode}};
}

Task<IdentityReply> set_login_mode(BridgeState& state, JsonBody<Json> body) {
    const auto mode = parse_enum<LoginMode>(string_member(*body, "mode").value_or(""));
    if (!mode) co_return fail(IdentityError::bad_request("mode debe ser 'auto' o 'always_ask'"));
    CO_TRY(co_await state.identity.settings.set_login_mode(*mode));
    co_return Json{{"mode", *mode}};
}

}  // namespace orva
