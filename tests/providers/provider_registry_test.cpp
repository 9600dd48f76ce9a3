#include "providers/provider_registry.h"

#include <gmock/gmock.h>

#include "platform/environment.h"
#include "providers/builtin_providers.h"
#include "providers/openai_provider.h"
#include "support/log.h"

namespace orva::test {
namespace {

using testing::ElementsAre;

OpenAiSettings settings_of(const ProviderRegistry& registry, std::string_view name) {
    return dynamic_cast<const OpenAiProvider&>(*registry.lookup_provider(name)).settings();
}

TEST(ProviderRegistry, KeepsTheLatestProviderOfEachExactName) {
    ProviderRegistry registry;
    for (const auto& [name, key] : {std::pair{"openai", "old"}, {"OpenAI", "other"}, {"openai", "new"}}) {
        registry.register_provider(
            std::make_shared<OpenAiProvider>(OpenAiSettings{.name = name, .api_key = key}));
    }
    EXPECT_THAT(registry.names(), ElementsAre("OpenAI", "openai"));
    EXPECT_EQ(settings_of(registry, "openai").api_key, "new");
    EXPECT_EQ(registry.lookup_provider("openai "), nullptr);

    registry.unregister_provider("openai");
    EXPECT_THAT(registry.names(), ElementsAre("OpenAI"));
}

class BuiltinProviders : public testing::Test {
protected:
    BuiltinProviders() { unset_keys(); }
    ~BuiltinProviders() override { unset_keys(); }

    static void unset_keys() {
        for (const auto* name :
             {"ORVA_OPENCODE_API_KEY", "OPENAI_API_KEY", "ANTHROPIC_API_KEY", "GROQ_API_KEY",
              "OPENROUTER_API_KEY", "GEMINI_API_KEY", "AWS_ACCESS_KEY_ID", "XAI_API_KEY"}) {
            unset_env(name);
        }
    }

    ProviderRegistry registry;
    LogCapture log;
};

TEST_F(BuiltinProviders, OnlyOpencodeNeedsNoKey) {
    set_env("OPENAI_API_KEY", "");
    set_env("ORVA_OPENCODE_API_KEY", "");
    register_builtin_providers(registry);

    EXPECT_THAT(log.lines(LogStream::Output), ElementsAre("Proveedores detectados: opencode"));
    EXPECT_EQ(settings_of(registry, "opencode").api_key, "zenoat");
    EXPECT_EQ(settings_of(registry, "opencode").timeout, 120s);
}

TEST_F(BuiltinProviders, KeysComeUnchangedFromTheEnvironment) {
    set_env("GEMINI_API_KEY", " key ");
    set_env("ORVA_OPENCODE_API_KEY", "mine");
    register_builtin_providers(registry);

    EXPECT_THAT(log.lines(), ElementsAre("Proveedores detectados: google, opencode"));
    EXPECT_EQ(settings_of(registry, "opencode").api_key, "mine");
    const auto google = settings_of(registry, "google");
    EXPECT_EQ(google.api_key, " key ");
    EXPECT_EQ(google.timeout, 30s);
    EXPECT_EQ(google.base_url, builtin_base_url("google"));
    EXPECT_EQ(builtin_base_url("gemini"), std::nullopt);
}

}  // namespace
}  // namespace orva::test
