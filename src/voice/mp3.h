#pragma once

#include <string_view>

#include "voice/wav.h"

namespace orva {

/// Mixed down to one channel, at the rate of the MP3's first frames. Safe from any thread.
Result<Sound> decode_mp3(std::string_view bytes);

}  // namespace orva
