#pragma once

// What each client message does to a tab. Selectors and texts reach the browser as values, never as script.

#include <cstdint>
#include <string>
#include <variant>

#include "browser/client_message.h"
#include "browser/tab.h"

namespace orva {

struct Frame {
    std::string png_base64;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint64_t hash = 0;
};

struct PageSource {
    std::string html;
};

/// Nothing for a message that acts on the page rather than reading it.
using PageReply = std::variant<std::monostate, Frame, PageSource>;

/// One at a time for each tab: an action may take several DevTools commands that belong together.
Task<Result<PageReply>> perform(BrowserTab& tab, ClientMessage message);

/// These two may overlap with anything.
Task<Result<Frame>> capture_frame(BrowserTab& tab);
Task<Result<Json>> describe_state(BrowserTab& tab);

}  // namespace orva
