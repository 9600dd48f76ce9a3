#pragma once

#include "net/request.h"

namespace orva {

/// Whether a program or a front end on this machine made the request: it comes from a loopback address, and
/// neither its "Host" nor its "Origin" shows that a page of some other site had a browser send it.
/// Forwarding headers are never consulted.
bool is_local_caller(const Request& request);

}  // namespace orva
