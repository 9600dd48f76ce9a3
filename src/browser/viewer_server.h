#pragma once

#include <cstdint>

#include "browser/service.h"

namespace orva {

/// Lets front ends watch and steer the browser over WebSockets on 127.0.0.1, until it is cancelled.
/// A port that cannot be bound is only logged.
Task<> ws_server_task(BrowserService& service, std::uint16_t port);

}  // namespace orva
