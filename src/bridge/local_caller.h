#pragma once

// Whether a request comes from this machine, and not from a page of another site through its browser: what
// lets this machine's own user set up or join a body that has no owner yet.

#include "async/task.h"
#include "net/request.h"

namespace orva {

/// Whether a program or a front end on this machine made the request: it comes from a loopback address, its
/// "Host" names this machine, and its "Origin", when it has one, is the daemon's own (scheme, host and port)
/// or a front end's. A page that some other local program serves is no local caller. Forwarding headers are
/// never consulted.
bool is_local_caller(const Request& request);

/// `is_local_caller` on a body that has no owner yet, which lets this machine's user set it up or join it
/// to another. Reads the key file.
Task<bool> is_local_caller_without_owner(const Request& request);

}  // namespace orva
