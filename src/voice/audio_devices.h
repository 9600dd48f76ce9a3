#pragma once

// The default microphone and loudspeaker. The sound system is opened for the length of a call only. Calls
// block, may be made from any thread, and may overlap.

#include <chrono>
#include <string>

#include "voice/wav.h"

namespace orva {

/// A WAV in the form that `decode_wav` gives.
Result<std::string> record_microphone(std::chrono::seconds length);

/// Returns when all has been heard.
Result<> play_sound(const Sound& sound);

}  // namespace orva
