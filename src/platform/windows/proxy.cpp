// The part of "platform/network.h" that reads the proxy from the user's settings.

#include <algorithm>

#include "platform/network.h"
#include "platform/windows/registry.h"
#include "support/text.h"

// Needs <windows.h> before it.
#include <shlwapi.h>

namespace orva {

using namespace windows;

namespace {

constexpr const wchar_t* settings_key = LR"(Software\Microsoft\Windows\CurrentVersion\Internet Settings)";

std::string setting(const wchar_t* name) {
    return narrow(registry_text(HKEY_CURRENT_USER, settings_key, name).value_or(L""));
}

bool is_loopback(std::string_view host) {
    return equals_ignoring_ascii_case(host, "localhost") || host.starts_with("127.") || host == "[::1]";
}

/// The exceptions are a list such as "*.example.com;10.*;<local>".
bool is_exempt(std::string_view host) {
    const std::string exceptions = setting(L"ProxyOverride");
    return std::ranges::any_of(split(exceptions, ';'), [&](std::string_view entry) -> bool {
        const std::string_view pattern = trim(entry);
        if (pattern == "<local>") return !contains(host, '.');
        return !pattern.empty() && ::PathMatchSpecW(widen(host).c_str(), widen(pattern).c_str());
    });
}

}  // namespace

std::optional<std::string> system_proxy(std::string_view scheme, std::string_view host) {
    const bool enabled = registry_number(HKEY_CURRENT_USER, settings_key, L"ProxyEnable").value_or(0) != 0;
    if (!enabled || is_loopback(host) || is_exempt(host)) return std::nullopt;

    // One proxy for everything, or a list such as "http=one:80;https=other:80".
    const std::string servers = setting(L"ProxyServer");
    for (const std::string_view entry : split(servers, ';')) {
        const auto server =
            contains(entry, '=') ? strip_prefix(trim(entry), fmt::format("{}=", scheme)) : trim(entry);
        if (server && !server->empty()) return std::string(*server);
    }
    return std::nullopt;
}

}  // namespace orva
