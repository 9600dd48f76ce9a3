#pragma once

// Users and guests see and delete only their own memories; every other caller, all of them.

#include "bridge/api_error.h"
#include "bridge/auth_identity.h"
#include "bridge/state.h"
#include "net/extractors.h"

namespace orva {

struct CreateMemoryRequest {
    std::string content;
    std::optional<std::string> kind;
    std::optional<std::map<std::string, std::string>> metadata;
};

constexpr auto fields_of(Tag<CreateMemoryRequest>) {
    using R = CreateMemoryRequest;
    return fields("CreateMemoryRequest", required("content", &R::content), nullable("kind", &R::kind),
                  nullable("metadata", &R::metadata));
}

Task<ApiResult<Response>> list_memories(BridgeState& state, AuthIdentity caller);
Task<ApiResult<>> create_memory(BridgeState& state, AuthIdentity caller, JsonBody<CreateMemoryRequest> body);
Task<ApiResult<>> delete_memory(BridgeState& state, AuthIdentity caller, PathParam id);

}  // namespace orva
