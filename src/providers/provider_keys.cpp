/*
 * Registers a provider built around a newly supplied key and remembers it weakly, so that a later
 * removal can tell whether that provider is still the one in the registry.
 */
#include "providers/provider_keys.h"

#include "providers/builtin_providers.h"
#include "providers/openai_provider.h"

namespace orva {

void ProviderKeys::store(const std::string& name, std::string api_key, std::optional<std::string> base_url) {
    if (!base_url) base_url = builtin_base_url(name);
    const auto provider = std::make_shared<OpenAiProvider>(
        OpenAiSettings{.name = name, .api_key = std::move(api_key), .base_url = std::move(base_url)});
    stored_[name] = provider;
    registry_.register_provider(provider);
}

void ProviderKeys::remove(const std::string& name) {
    const auto stored = stored_.extract(name);
    // Once the stored provider is gone `lock` gives null, which differs from whatever has been
    // registered under the name since.
    if (!stored || stored.mapped().lock() != registry_.lookup_provider(name)) return;
    registry_.unregister_provider(name);
    if (auto builtin = make_builtin_provider(name)) registry_.register_provider(std::move(builtin));
}

}  // namespace orva
