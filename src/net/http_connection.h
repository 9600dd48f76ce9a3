#pragma once

#include <memory>

#include "net/http_server.h"
#include "net/tcp.h"

namespace orva {

/// Answers the requests of one connection, one after the other, until either side ends it. Its requests
/// are `Request::from_this_machine` as the server has told.
Task<> serve_http_connection(TcpSocket socket, std::shared_ptr<const Router> router, HttpLimits limits,
                             bool from_this_machine);

}  // namespace orva
