#pragma once

// The browser commands of the HTTP API and of the agent, and the client messages that they become.

#include <optional>
#include <string>

#include "browser/client_message.h"

namespace orva {

enum class BrowserAction { Navigate, Back, Forward, Refresh, Click, Type, Scroll, Screenshot, Dom };

constexpr auto names_of(Tag<BrowserAction>) {
    using enum BrowserAction;
    return enum_names<BrowserAction>({{Navigate, "navigate"},
                                      {Back, "back"},
                                      {Forward, "forward"},
                                      {Refresh, "refresh"},
                                      {Click, "click"},
                                      {Type, "type"},
                                      {Scroll, "scroll"},
                                      {Screenshot, "screenshot"},
                                      {Dom, "dom"}});
}

/// A command of the HTTP API or of the agent. Members that its action does not use are ignored.
struct BrowserCommand {
    BrowserAction action = BrowserAction::Dom;
    std::optional<std::string> url = {};
    std::optional<std::string> selector = {};
    std::optional<std::string> text = {};
    std::optional<double> dx = {};
    std::optional<double> dy = {};
};

constexpr auto fields_of(Tag<BrowserCommand>) {
    using C = BrowserCommand;
    return fields("BrowserCommand", required("action", &C::action), nullable("url", &C::url),
                  nullable("selector", &C::selector), nullable("text", &C::text), nullable("dx", &C::dx),
                  nullable("dy", &C::dy));
}

/// Fails, naming it, for the first member that the action needs and the command lacks.
Result<ClientMessage> to_client_message(const BrowserCommand& command);

/// An address as a person types it, with "https://" in front when it has no scheme.
std::string complete_address(std::string_view typed);

}  // namespace orva
