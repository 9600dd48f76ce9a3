#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "providers/chat_provider.h"

namespace orva {

/// The providers by their exact names. Belongs to the event loop.
class ProviderRegistry {
public:
    /// Replaces a provider of the same name; calls running through that one finish.
    void register_provider(std::shared_ptr<const ChatProvider> provider);
    void unregister_provider(const std::string& name);

    /// Null when no provider has that name.
    std::shared_ptr<const ChatProvider> lookup_provider(std::string_view name) const;

    /// In ascending order.
    std::vector<std::string> names() const;

private:
    std::map<std::string, std::shared_ptr<const ChatProvider>, std::less<>> providers_;
};

}  // namespace orva
