#pragma once

// A kiosk's side of being paired with its owner's body. Belongs to the event loop.

#include "cluster/state.h"

namespace orva {

struct JoinError {
    std::string message;
    std::string_view code;  ///< A literal.
    int status = 502;       ///< The HTTP status that tells the kiosk's front end.
};

template <class T>
using JoinResult = Result<T, JoinError>;

struct JoinRequestPayload {
    std::string device_name;
    /// Where the owner's body is; by default, the master that the beacons show.
    std::optional<std::string> master_url;
};

constexpr auto fields_of(Tag<JoinRequestPayload>) {
    return fields("JoinRequestPayload", defaulted("device_name", &JoinRequestPayload::device_name),
                  defaulted("master_url", &JoinRequestPayload::master_url));
}

struct PendingJoin {
    std::string pairing_code;  ///< For the owner to approve.
    std::string master_url;
};

/// Asks the owner's body for a pairing code, and remembers which body issued it.
Task<JoinResult<PendingJoin>> request_join(ClusterState& cluster, JoinRequestPayload request);

/// Asks the body that issued `code` whether the owner has approved it; nothing while not. A code that this
/// body did not ask for lately has no such body. The credentials of an approval are in
/// force when this returns, also when they could not be stored: the owner hands them out only once.
Task<JoinResult<std::optional<JoinCredentials>>> poll_join(ClusterState& cluster, std::string code);

}  // namespace orva
