#pragma once

// Sound in memory, and its WAV form. Nothing here does I/O.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "support/result.h"

namespace orva {

/// One channel. Full scale is -1 to 1.
struct Sound {
    std::vector<float> samples;
    std::uint32_t rate = 0;
};

/// What speech-to-text is fed.
inline constexpr std::uint32_t speech_rate = 16000;

/// The mean of each frame of `interleaved`. A last frame that is short counts as filled with silence.
std::vector<float> mix_to_mono(std::span<const float> interleaved, std::size_t channels);

/// By linear interpolation.
Sound resample_to(Sound sound, std::uint32_t rate);
Sound resample_to_16k(Sound sound);

/// With 16-bit samples, scaled by 32767 and truncated.
std::string encode_wav(const Sound& sound);

/// Any WAV of 16, 24 or 32-bit integers or of 32-bit floats, again as a WAV: one channel, 16 bits, 16 kHz.
Result<std::string> decode_wav(std::string_view bytes);

std::uint64_t duration_ms(const Sound& sound);

}  // namespace orva
