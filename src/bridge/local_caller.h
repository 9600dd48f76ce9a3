#pragma once

// Whether a request comes from this machine, and not from a page of another site through its browser: what
// lets this machine's own user sign in with the owner's public fingerprint, or file a key import when
// strangers have used up their places.

#include "net/request.h"

namespace orva {

/// Whether a program or a front end on this machine made the request: it comes from a loopback address, its
/// "Host" names this machine, and its "Origin", when it has one, is the daemon's own (scheme, host and port)
/// or a front end's. A page that some other local program serves is no local caller. Forwarding headers are
/// never consulted.
bool is_local_caller(const Request& request);

}  // namespace orva
