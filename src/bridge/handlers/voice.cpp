#include "bridge/handlers/voice.h"

#include "async/blocking.h"
#include "support/encoding.h"
#include "voice/service.h"

namespace orva {
namespace {

Task<Result<std::string>> transcript_for(VoiceService& voice, VoiceTranscribeRequest request) {
    if (!request.wav_b64) co_return co_await voice.record_and_transcribe(request.seconds.value_or(0));
    auto wav = co_await blocking([text = *std::move(request.wav_b64)] { return base64_decode(text); });
    if (!wav) co_return fail("wav_b64 inválido: {}", wav.error());
    co_return co_await voice.transcribe_wav(*std::move(wav));
}

}  // namespace

Task<Json> get_voice_config(BridgeState& state) {
    co_return voice_config_json(co_await state.voice_service.get_config());
}

Task<ApiResult<>> update_voice_config(BridgeState& state, JsonBody<VoiceConfigPatch> patch) {
    const auto config = co_await state.voice_service.update_config(*patch);
    if (!config) {
        const bool refused = config.error().kind == VoiceConfigError::Kind::Refused;
        co_return fail(ApiError{config.error().message, "VOICE_CONFIG", refused ? 400 : 500});
    }
    co_return voice_config_json(*config);
}

Json list_voices() {
    Json list = Json::array();
    for (const auto& [id, name, gender, lang] : voices) {
        list.push_back({{"id", id}, {"name", name}, {"gender", gender}, {"lang", lang}});
    }
    return list;
}

Json list_accents() {
    Json list = Json::array();
    for (const auto& [id, name] : accents) list.push_back({{"id", id}, {"name", name}});
    return list;
}

Task<ApiResult<>> preload_voice(BridgeState& state) {
    const auto message = co_await state.voice_service.preload_models();
    if (!message) co_return fail(ApiError{message.error(), "VOICE_PRELOAD", 500});
    co_return Json{{"ok", true}, {"message", *message}, {"modelsLoaded", true}};
}

Task<ApiResult<>> transcribe(BridgeState& state, JsonBody<VoiceTranscribeRequest> body) {
    const auto text = co_await transcript_for(state.voice_service, std::move(*body));
    if (!text) co_return fail(ApiError{text.error(), "VOICE_ERROR", 500});
    co_return Json{{"text", *text}};
}

}  // namespace orva
