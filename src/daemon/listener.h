#pragma once

// Claiming a port, before and after the services are built. Both calls block.

#include <cstdint>

#include "net/http_server.h"

namespace orva {

/// Fails when a live daemon has `port`. Clears away that port's stale PID files, and tells of the daemons
/// on other ports.
Result<> check_other_instances(std::uint16_t port);

/// Whether "ORVA_BIND" keeps the daemon to this machine's loopback addresses.
bool listens_only_on_loopback();

/// Listens at `port` of the host that "ORVA_BIND" names, by default on every interface of both families, and
/// says where. Warns of a host that others can reach while no token is required.
Result<HttpServer> bind_listener(std::uint16_t port, bool token_required);

}  // namespace orva
