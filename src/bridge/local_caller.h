#pragma once

// Who stands behind a request to a route that is open without a token. Being on this machine proves
// nothing: other accounts, containers and the pages that the owner's browser opens all come from loopback.
// What proves the owner is the owner's token.

#include "identity/credentials.h"
#include "net/request.h"

namespace orva {

/// Whether the request carries the owner's API token.
bool shows_owner_token(const Credentials& credentials, const Request& request);

/// Whether a program or a front end on this machine made the request: it comes from a loopback address, its
/// "Host" names this machine, and it is no page of another site. Forwarding headers are never consulted.
bool is_local_caller(const Request& request);

/// Whether a page of some other site, through a browser, made the request: it has an "Origin" that is
/// neither a front end's nor the daemon's own (scheme, host and port, where the host is "localhost" or an
/// address). A page that some other local program serves is another site. Native programs send no "Origin".
bool is_page_of_another_site(const Request& request);

}  // namespace orva
