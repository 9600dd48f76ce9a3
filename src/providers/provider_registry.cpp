/*
 * Keeps one shared provider per name and hands out shared ownership, so a provider that is
 * replaced or erased lives on until its last holder lets go.
 */
#include "providers/provider_registry.h"

#include <utility>

namespace orva {

void ProviderRegistry::register_provider(std::shared_ptr<const ChatProvider> provider) {
    // Stays valid through the move below, which passes on the pointer and leaves the object in
    // place.
    const std::string& name = provider->name();
    providers_.insert_or_assign(name, std::move(provider));
}

void ProviderRegistry::unregister_provider(const std::string& name) {
    providers_.erase(name);
}

std::shared_ptr<const ChatProvider> ProviderRegistry::lookup_provider(std::string_view name) const {
    const auto found = providers_.find(name);
    return found == providers_.end() ? nullptr : found->second;
}

std::vector<std::string> ProviderRegistry::names() const {
    std::vector<std::string> names;
    for (const auto& [name, provider] : providers_) names.push_back(name);
    return names;
}

}  // namespace orva
