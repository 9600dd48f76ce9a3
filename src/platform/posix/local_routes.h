#pragma once

// What the kernel delivers to this machine besides the addresses of its interfaces. Linux only. Any thread.

#include "platform/network.h"

namespace orva::posix {

/// Adds the ranges of the routes of type `local` in the routing table `local`, IPv4 and IPv6, to
/// `addresses`. Blocks briefly.
IoResult<> add_local_routes(OwnAddresses& addresses);

}  // namespace orva::posix
