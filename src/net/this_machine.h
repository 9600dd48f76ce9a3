#pragma once

// Which peers are this machine, whichever of its addresses they come from. Loop thread only.

#include "async/mutex.h"
#include "async/task.h"
#include "net/socket_address.h"
#include "platform/network.h"

namespace orva {

/// This machine's addresses, listed when a peer that they may include comes. Whatever the list holds counts
/// at once; a peer that it lacks has the system asked again, for a cable or a lease may have brought the
/// address since. An address that the machine has lost meanwhile is still taken for its own, which makes its
/// requests under a name count as pages, no more.
class ThisMachine {
public:
    /// Whether `peer`, which reached this machine at `reached`, is this machine: a loopback address,
    /// `reached` itself, or any other address of its interfaces as they are now. A system that cannot list
    /// them makes every peer this machine, as one of them may be.
    Task<bool> has_address(SocketAddress peer, SocketAddress reached);

private:
    bool lists(const SocketAddress& peer) const;

    OwnAddresses known_;
    /// When the latest listing began: a peer that came before it needs no other.
    Deadline listed_at_ = Deadline::min();
    bool listing_failed_ = false;
    AsyncMutex listing_;
};

}  // namespace orva
