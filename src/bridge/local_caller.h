#pragma once

// Who stands behind a request to a route that is open without a token. Being on this machine proves
// nothing: other accounts, containers and the pages that the owner's browser opens all come from loopback.
// What proves the owner is the owner's token.

#include "identity/credentials.h"
#include "net/request.h"

namespace orva {

/// Whether the request carries the owner's API token.
bool shows_owner_token(const Credentials& credentials, const Request& request);

/// Whether a program or a front end on this machine made the request: it comes from a loopback address, the
/// host that it is for names this machine, and it is no page of another site. Forwarding headers are never
/// consulted. The host is that of `Request::authority`, here and below: a target that is a whole URL names
/// it in place of the "Host" header.
bool is_local_caller(const Request& request);

/// Whether a page of some other site, through a browser, may have made the request:
/// - it has an "Origin" that is neither a front end's nor the daemon's own (scheme, host and port, where the
///   host is "localhost" or an address). A page that some other local program serves is another site.
/// - or it has none, and its "Host" is a name (neither "localhost" nor an address), which any site can
///   point at this machine: its page then calls its own origin, with no "Origin". That counts from this
///   machine, whose browsers the pages are in, and from anywhere while the token is not needed. A program on
///   the LAN that uses a name shows the token, and is judged by it.
/// Native programs send no "Origin", and reach the daemon as "localhost" or at an address.
bool is_page_of_another_site(const Request& request, const Credentials& credentials);

}  // namespace orva
