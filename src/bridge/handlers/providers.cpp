#include "bridge/handlers/providers.h"

#include "core/session_config.h"
#include "providers/openai_provider.h"
#include "support/log.h"

namespace orva {

Json post_config(BridgeState& state, JsonBody<Json> body) {
    const OpenAiSettings settings{
        .name = string_member(*body, "name").value_or("openai"),
        .model = string_member(*body, "model").value_or("gpt-4"),
        .api_key = string_member(*body, "api_key").value_or(""),
        .base_url = string_member(*body, "base_url"),
    };
    state.runtime().providers.register_provider(std::make_shared<OpenAiProvider>(settings));
    return {{"status", "ok"}, {"provider", settings.name}, {"model", settings.model}};
}

ApiResult<> set_provider_auth(BridgeState& state, PathParam provider, TextBody body) {
    const Json request = parse_json(*body).value_or(Json());
    auto api_key = string_member(request, request.contains("api_key") ? "api_key" : "value");
    if (!api_key) return fail(ApiError{"api_key is required", "MISSING_API_KEY", 400});

    state.provider_keys.store(*provider, *std::move(api_key), string_member(request, "base_url"));
    log_error("[bridge] Stored API key for provider: {}", *provider);
    log_error("[bridge] Registered provider '{}' in runtime", *provider);
    return Json{{"status", "ok"}, {"provider", *provider}};
}

Json delete_provider_auth(BridgeState& state, PathParam provider) {
    state.provider_keys.remove(*provider);
    log_error("[bridge] Removed API key for provider: {}", *provider);
    return {{"status", "ok"}, {"provider", *provider}};
}

Json get_config() {
    return Json::object();
}

Json list_providers() {
    return {{"all", Json::array()}, {"connected", Json::array()}, {"default", Json::object()}};
}

Json get_providers_auth() {
    return Json::object();
}

Json get_config_providers() {
    const ProviderConfig usual;
    return {{"default", {{"provider", usual.provider}, {"model", usual.model}}},
            {"providers", Json::array()}};
}

Json list_models() {
    return Json::array();
}

Json list_available_models() {
    return Json::array();
}

Json provider_oauth_authorize(PathParam) {
    return {{"authorization_url", nullptr}};
}

Json provider_oauth_callback(PathParam) {
    return {{"status", "ok"}};
}

}  // namespace orva
