#include "core/provider_sharing.h"

#include <gmock/gmock.h>

namespace orva {
namespace {

TEST(ProviderSharing, KeepsOnlyGuestsAndDevicesToTheFreeProviderUnlessTheOwnerShares) {
    const struct {
        std::optional<std::string> owner_key;
        std::string_view provider;
        bool shared;
        bool allowed;
    } cases[] = {
        {"guest:1", "openai", false, false},   {"device:1", "openai", false, false},
        {"guest:1", "opencode", false, true},  {"device:1", "opencode", false, true},
        {"guest:1", "openai", true, true},     {"device:1", "openai", true, true},
        {"user:1", "openai", false, true},     {"owner", "openai", false, true},
        {std::nullopt, "openai", false, true},
    };
    for (const auto& [owner_key, provider, shared, allowed] : cases) {
        EXPECT_EQ(check_provider_shared(owner_key, provider, shared).has_value(), allowed)
            << owner_key.value_or("no key") << " asks for " << provider;
    }
    EXPECT_EQ(check_provider_shared("device:1", "groq", false).error(),
              "el dispositivo invitado no puede usar el provider 'groq' — el dueño no comparte proveedores");
}

}  // namespace
}  // namespace orva
