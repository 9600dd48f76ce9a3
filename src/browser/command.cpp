#include "browser/command.h"

#include "support/regex.h"
#include "support/text.h"

namespace orva {

Result<ClientMessage> to_client_message(const BrowserCommand& command) {
    const auto need = [&](const std::optional<std::string>& member,
                          std::string_view name) -> Result<std::string> {
        if (!member) return fail("{} requiere '{}'", enum_name(command.action), name);
        return *member;
    };

    using namespace client_message;
    switch (command.action) {
    case BrowserAction::Navigate: return Navigate{TRY(need(command.url, "url"))};
    case BrowserAction::Back: return Back{};
    case BrowserAction::Forward: return Forward{};
    case BrowserAction::Refresh: return Refresh{};
    case BrowserAction::Click: return Click{TRY(need(command.selector, "selector"))};
    case BrowserAction::Type:
        return Type{TRY(need(command.selector, "selector")), TRY(need(command.text, "text"))};
    case BrowserAction::Scroll: return Scroll{command.dx.value_or(0), command.dy.value_or(0)};
    case BrowserAction::Screenshot: return Screenshot{};
    case BrowserAction::Dom: break;
    }
    return Dom{};
}

std::string complete_address(std::string_view typed) {
    static const Regex scheme("^[A-Za-z][A-Za-z0-9+.-]*:");
    static const Regex host(R"(^/*[^/?# <>^|]+([/?#]|$))");
    const std::string address(trim(typed));
    return !scheme.is_match(address) && host.is_match(address) ? "https://" + address : address;
}

}  // namespace orva
