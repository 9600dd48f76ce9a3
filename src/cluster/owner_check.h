#pragma once

// Anyone can send a beacon, and the owner hash is public. So before a body shows its node token to a
// master, the master proves that it holds that token already, by answering a challenge on its status route.

#include "cluster/master_link.h"
#include "support/log.h"

namespace orva {

/// The answer to `challenge` of the body at `address` ("host:port"). The address is part of it so that an
/// impostor cannot relay the challenge to a true body.
std::string node_proof(std::string_view node_token, std::string_view challenge, std::string_view address);

/// Whether to go on with this master; if not, the state in which the cycle ends. What stands in the way is
/// told through `failure`.
Task<Result<void, SyncState>> check_elected_master(const MasterLink& master, RecurringFailure& failure);

/// For the body that gave us the token: only an answer that names another owner stops the cycle.
Task<Result<void, SyncState>> check_joined_master(const MasterLink& master, RecurringFailure& failure);

}  // namespace orva
