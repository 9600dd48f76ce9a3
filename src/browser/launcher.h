#pragma once

// Starting the browser that the daemon drives, and reaching it over DevTools.

#include <cstdint>

#include "async/child_process.h"
#include "net/message_pipe.h"

namespace orva {

struct LaunchedBrowser {
    ChildProcess process;  ///< Destroying it ends the browser, as closing `devtools` does.
    /// The browser's DevTools, over pipes that no other process can reach.
    MessagePipe devtools;
    bool headless = false;
};

/// Starts a browser with the profile of the daemon on `port`, after ending the one that an earlier daemon
/// left running with it.
Task<Result<LaunchedBrowser>> launch_browser(std::uint16_t port);

/// Whether the settings ask for a browser at start-up, rather than on first use. Blocks.
bool wants_auto_launch();

}  // namespace orva
