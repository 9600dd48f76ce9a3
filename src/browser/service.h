#pragma once

// Belongs to the event loop, and outlives every task that uses it.

#include <cstdint>
#include <memory>
#include <string>

#include "async/broadcast.h"
#include "async/mutex.h"
#include "async/spawn.h"
#include "browser/command.h"
#include "browser/page_actions.h"

namespace orva {

/// The daemon's one browser, as the HTTP API, the agent and the WebSocket clients share it. It is launched
/// on first use, and from then on relaunched whenever it dies.
class BrowserService {
public:
    /// `port` is the daemon's, which names the browser's profile and PID file.
    explicit BrowserService(std::uint16_t port) : port_(port) {}

    /// Launches the browser unless one is alive. The failure begins "browser no disponible: ".
    Task<Result<std::shared_ptr<BrowserTab>>> ensure_browser_locked();

    /// Yields the page's HTML, a PNG in Base64, or "ok".
    Task<Result<std::string>> execute(BrowserCommand command);

    /// Messages take their turns, whoever sends them.
    Task<Result<PageReply>> execute_client_message(ClientMessage message);

    /// Null while no browser is alive.
    std::shared_ptr<BrowserTab> live_tab() const { return tab_ && tab_->browser_alive() ? tab_ : nullptr; }

    /// Ends the browser for good, as the daemon ends. Blocks the loop for a moment.
    Task<> close();

    /// The page's state after each message that acted on it.
    Subscription<Json> state_changes() const { return states_.subscribe(); }

private:
    Task<> watch_browser();

    const std::uint16_t port_;
    AsyncMutex launching_;
    AsyncMutex acting_;
    std::shared_ptr<BrowserTab> tab_;
    Broadcast<Json> states_{16};
    TaskHandle watchdog_;
    bool closed_ = false;
};

}  // namespace orva
