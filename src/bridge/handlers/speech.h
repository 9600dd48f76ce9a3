#pragma once

// The routes that speak, below "/api/v1/voice".

#include "bridge/api_error.h"
#include "bridge/state.h"
#include "net/extractors.h"

namespace orva {

Task<ApiResult<>> synthesize(BridgeState& state, TextBody body);

/// A line of JSON for each piece of the speech, of which this engine makes one.
Task<ApiResult<Response>> speak_stream(BridgeState& state, TextBody body);

/// Answers when the body's loudspeaker has said it.
Task<ApiResult<>> speak(BridgeState& state, TextBody body);

Task<ApiResult<>> preview_voice(BridgeState& state, TextBody body);
Json speech_status(BridgeState& state);

}  // namespace orva
