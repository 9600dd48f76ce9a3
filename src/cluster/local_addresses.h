#pragma once

// Where the local network can reach this machine, for the beacons and for this body's own peer record.

#include <span>
#include <string>
#include <vector>

#include "platform/network.h"
#include "support/log.h"

namespace orva {

/// The addresses at which the local network can reach this machine, in the system's order; failing those,
/// that of the default route. May be empty. Sends nothing. Blocks briefly, and is safe from any thread.
/// Interfaces that cannot be listed are told of through `failure`.
std::vector<std::string> local_ipv4(RecurringFailure& failure);
std::vector<std::string> local_ipv4();

/// Leaves out loopback, the unspecified address, and adapters that are named like tunnels.
std::vector<std::string> usable_ipv4(std::span<const InterfaceAddress> interfaces);

}  // namespace orva
