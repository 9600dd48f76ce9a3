#include "identity/credentials.h"

#include "identity/key_store.h"

namespace orva {

TokenHolder Credentials::recognise(std::string_view token) const {
    if (token.empty()) return {};
    if (auth_token && constant_time_equal(token, *auth_token)) return {TokenClass::Api};

    const std::string hash = sha256_hex(token);
    if (devices.is_revoked(hash)) return {TokenClass::Revoked};
    if (const DeviceInfo* device = devices.find(hash)) {
        if (device->user_fp) return {TokenClass::BoundDevice, *device->user_fp};
        return {TokenClass::Device, hash};
    }
    if (node_token && constant_time_equal(token, *node_token)) return {TokenClass::Node};
    return {};
}

Task<IdentityResult<>> Credentials::revoke_device(std::string token_hash, Profile caller) {
    auto revoked = co_await devices.revoke(std::move(token_hash), std::move(caller));
    announce_withdrawal();
    co_return revoked;
}

Task<> Credentials::derive_from_master_key() {
    const auto store = co_await keystore_load_ok();
    if (store) take_master_key(store->key);
}

void Credentials::take_master_key(const SecretKey& key) {
    node_token = derive_node_token(key);
    owner_hash = key_fingerprint(key);
}

}  // namespace orva
