#pragma once

// The providers that the daemon knows by name and address. Start-up registers those whose key is in the
// environment; a key that the owner hands over later reuses the same address. Registering is for the loop
// thread, like the registry itself.

#include <memory>
#include <optional>
#include <string_view>

#include "providers/provider_registry.h"

namespace orva {

/// The base URL of the built-in provider `id`, whether or not it is registered.
std::optional<std::string_view> builtin_base_url(std::string_view id);

/// The built-in provider `id` as start-up registers it. Null for another id, and for one that has no key.
std::shared_ptr<const ChatProvider> make_builtin_provider(std::string_view id);

/// Registers "opencode" and every other built-in provider whose key is in the environment, and logs the
/// registry's names.
void register_builtin_providers(ProviderRegistry& registry);

}  // namespace orva
