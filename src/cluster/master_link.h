#pragma once

// The master as one cycle of synchronisation sees it, and the requests that reach its cluster routes. A plain
// value, taken at the start of each cycle.

#include "cluster/state.h"
#include "net/http_client.h"

namespace orva {

/// Whom one cycle of synchronisation talks to, and as whom. A copy, so that an election in the middle of
/// the cycle cannot send the token to a body that was not checked.
struct MasterLink {
    /// For `route`, below "/api/v1/cluster/". Takes no detour through a redirect or a proxy.
    ClientRequest anonymous_request(std::string_view route) const;

    /// `anonymous_request` with our credentials.
    ClientRequest request(std::string_view route) const;

    std::string base_url;
    std::string node_token;
    std::optional<std::string> owner_hash;
    SyncLimits limits;
};

}  // namespace orva
