#pragma once

// The routes that listen and that configure the voice, below "/api/v1/voice".

#include "bridge/api_error.h"
#include "bridge/state.h"
#include "net/extractors.h"
#include "voice/config.h"

namespace orva {

struct VoiceTranscribeRequest {
    std::optional<std::string> wav_b64;
    std::optional<std::uint64_t> seconds;  ///< Of a recording, which is made when there is no WAV.
};

constexpr auto fields_of(Tag<VoiceTranscribeRequest>) {
    using R = VoiceTranscribeRequest;
    return fields("VoiceTranscribeRequest", defaulted("wav_b64", &R::wav_b64),
                  defaulted("seconds", &R::seconds));
}

Task<Json> get_voice_config(BridgeState& state);
Task<ApiResult<>> update_voice_config(BridgeState& state, JsonBody<VoiceConfigPatch> patch);
Json list_voices();
Json list_accents();
Task<ApiResult<>> preload_voice(BridgeState& state);
Task<ApiResult<>> transcribe(BridgeState& state, JsonBody<VoiceTranscribeRequest> body);

}  // namespace orva
