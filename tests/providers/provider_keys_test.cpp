#include "providers/provider_keys.h"

#include "platform/environment.h"
#include "providers/builtin_providers.h"
#include "providers/openai_provider.h"

namespace orva {
namespace {

TEST(ProviderKeys, RemovingAKeyBringsBackStartUpAndSparesLaterRegistrations) {
    set_env("GROQ_API_KEY", "of start-up");
    ProviderRegistry registry;
    register_builtin_providers(registry);
    ProviderKeys keys(registry);
    const auto settings = [&] {
        return dynamic_cast<const OpenAiProvider&>(*registry.lookup_provider("groq")).settings();
    };

    keys.store("groq", "first", {});
    keys.store("groq", "second", {});
    EXPECT_EQ(settings().api_key, "second");
    EXPECT_EQ(settings().base_url, builtin_base_url("groq"));
    keys.remove("groq");
    EXPECT_EQ(settings().api_key, "of start-up");

    keys.store("groq", "third", {});
    registry.register_provider(
        std::make_shared<OpenAiProvider>(OpenAiSettings{.name = "groq", .api_key = "configured"}));
    keys.remove("groq");
    EXPECT_EQ(settings().api_key, "configured");
}

}  // namespace
}  // namespace orva
