#include "providers/builtin_providers.h"

#include <algorithm>
#include <memory>
#include <string>
#include <utility>

#include "core/free_model.h"
#include "platform/environment.h"
#include "providers/openai_provider.h"
#include "support/log.h"
#include "support/text.h"

namespace orva {
namespace {

struct BuiltinProvider {
    std::string_view id;
    std::string_view base_url;
    std::string_view env_var;
    /// Stands in for an unset variable. A provider that has neither is left out.
    std::string_view default_key = {};
    std::string_view model = "default";
    Duration timeout = 30s;
};

constexpr BuiltinProvider BUILTIN_PROVIDERS[] = {
    {free_provider, "https://opencode.ai/zen/v1", "ORVA_OPENCODE_API_KEY", "zenoat", free_model, 120s},
    {"openai", openai_base_url, "OPENAI_API_KEY"},
    {"anthropic", "https://api.anthropic.com/v1", "ANTHROPIC_API_KEY"},
    {"groq", "https://api.groq.com/openai/v1", "GROQ_API_KEY"},
    {"openrouter", "https://openrouter.ai/api/v1", "OPENROUTER_API_KEY"},
    {"google", "https://generativelanguage.googleapis.com/v1beta", "GEMINI_API_KEY"},
    {"bedrock", "https://bedrock-runtime.us-east-1.amazonaws.com", "AWS_ACCESS_KEY_ID"},
    {"xai", "https://api.x.ai/v1", "XAI_API_KEY"},
};

const BuiltinProvider* find_builtin(std::string_view id) {
    const auto* row = std::ranges::find(BUILTIN_PROVIDERS, id, &BuiltinProvider::id);
    return row == std::end(BUILTIN_PROVIDERS) ? nullptr : row;
}

}  // namespace

std::optional<std::string_view> builtin_base_url(std::string_view id) {
    if (const BuiltinProvider* row = find_builtin(id)) return row->base_url;
    return std::nullopt;
}

std::shared_ptr<const ChatProvider> make_builtin_provider(std::string_view id) {
    const BuiltinProvider* row = find_builtin(id);
    if (!row) return nullptr;
    std::string key = get_env(row->env_var).value_or("");
    if (key.empty()) key = row->default_key;
    if (key.empty()) return nullptr;
    return std::make_shared<OpenAiProvider>(OpenAiSettings{
        .name = std::string(row->id),
        .model = std::string(row->model),
        .api_key = std::move(key),
        .base_url = std::string(row->base_url),
        .timeout = row->timeout,
    });
}

void register_builtin_providers(ProviderRegistry& registry) {
    for (const BuiltinProvider& row : BUILTIN_PROVIDERS) {
        if (auto provider = make_builtin_provider(row.id)) registry.register_provider(std::move(provider));
    }
    log_info("Proveedores detectados: {}", join(registry.names(), ", "));
}

}  // namespace orva
