#pragma once

// The routes of pairing and of paired devices, below "/api/v1/auth/pair" and "/api/v1/auth/devices".

#include "bridge/handlers/identity_replies.h"
#include "bridge/state.h"

namespace orva {

struct PairRequest {
    std::string device_name;
    std::string device_type;
};

constexpr auto fields_of(Tag<PairRequest>) {
    return fields("PairRequest", required("device_name", &PairRequest::device_name),
                  defaulted("device_type", &PairRequest::device_type));
}

struct PairCodeRequest {
    std::string code;
    std::optional<std::string> name;  ///< For the device, in place of the one that it gave itself.
};

constexpr auto fields_of(Tag<PairCodeRequest>) {
    return fields("PairCodeRequest", required("code", &PairCodeRequest::code),
                  defaulted("name", &PairCodeRequest::name));
}

IdentityReply pair_request(BridgeState& state, const Request& request, JsonBody<PairRequest> body);
IdentityReply pair_pending(BridgeState& state, AuthIdentity caller);
Task<IdentityReply> pair_approve(BridgeState& state, const Request& request, AuthIdentity caller,
                                 JsonBody<PairCodeRequest> body);
IdentityReply pair_reject(BridgeState& state, AuthIdentity caller, JsonBody<PairCodeRequest> body);
IdentityReply pair_status(BridgeState& state, const Request& request, PathParam code);

Task<IdentityReply> list_devices(BridgeState& state, AuthIdentity caller);
Task<IdentityReply> revoke_device(BridgeState& state, PathParam id, AuthIdentity caller);

}  // namespace orva
