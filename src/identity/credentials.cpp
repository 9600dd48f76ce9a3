#include "identity/credentials.h"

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

void Credentials::adopt_master_key(const SecretKey& master_key) {
    node_token = derive_node_token(master_key);
    owner_hash = key_fingerprint(master_key);
}

}  // namespace orva
