#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "async/notifier.h"
#include "browser/service.h"

namespace orva {

/// Whether a viewer that shows `token` may steer the browser, as the owner's routes of the HTTP API would
/// judge it. The token is nothing when the viewer shows none.
using ViewerAdmission = std::function<bool(const std::optional<std::string>& token)>;

/// Lets front ends watch and steer the browser over WebSockets on 127.0.0.1, until it is cancelled. A
/// viewer shows its token as a bearer or as the query member "token", since a page cannot give its
/// WebSocket a header, and is judged again at each notice of `admission_changes`: one whose token no
/// longer admits it is dropped. A port that cannot be bound is only logged.
Task<> ws_server_task(BrowserService& service, std::uint16_t port, ViewerAdmission admits,
                      Notifier& admission_changes);

}  // namespace orva
