#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "providers/provider_registry.h"

namespace orva {

/// The API keys that the owner hands over while the daemon runs. Each lives only in the provider that is
/// registered with it, and never reaches the disk. Belongs to the event loop.
class ProviderKeys {
public:
    explicit ProviderKeys(ProviderRegistry& registry) : registry_(registry) {}

    /// Registers a provider with that key, in place of any of that name. Without a `base_url` it has that
    /// of the built-in provider of its name, if there is one.
    void store(const std::string& name, std::string api_key, std::optional<std::string> base_url);

    /// Takes back the provider that `store` registered, and brings back the one of start-up. A provider
    /// that something else has registered since is left alone.
    void remove(const std::string& name);

private:
    ProviderRegistry& registry_;
    std::map<std::string, std::weak_ptr<const ChatProvider>> stored_;
};

}  // namespace orva
