#pragma once

#include "net/router.h"

namespace orva {

/// The middleware that lets pages of any origin call, without credentials. It answers every OPTIONS
/// request by itself, as a preflight.
Task<Response> allow_any_origin(Request& request, Next next);

}  // namespace orva
