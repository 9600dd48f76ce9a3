#pragma once

// Which peers are this machine, whichever of its addresses they come from. Loop thread only.

#include "async/mutex.h"
#include "async/task.h"
#include "net/socket_address.h"
#include "platform/network.h"

namespace orva {

/// This machine's addresses as they were when last listed. A peer among them counts at once; for one that is
/// not, the system is asked again once it has come, for a cable or a lease may have brought its address
/// since. An address that the machine has lost meanwhile still counts as its own, which only makes the
/// requests from it under a name count as pages.
class ThisMachine {
public:
    /// Whether `peer` is this machine by what is known already: a loopback address, or one listed. Asks the
    /// system nothing, so that the connections of this machine's own programs cost nothing more.
    bool knows(const SocketAddress& peer) const;

    /// Whether `peer`, which reached this machine at `reached`, is this machine: `reached` itself, or any
    /// address that the system delivers to itself (`own_addresses`) as they are once it has come. Peers that
    /// come while the system is asked wait for the listing after it, and share that one. A system that cannot
    /// list them makes every peer this machine, as one of them may be.
    Task<bool> has_address(SocketAddress peer, SocketAddress reached);

private:
    OwnAddresses known_;
    Deadline listed_at_ = Deadline::min();  ///< When the latest listing began.
    bool listing_failed_ = false;
    AsyncMutex listing_;
};

}  // namespace orva
