#pragma once

// The "voice" section of config.json.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "async/task.h"
#include "support/record.h"

namespace orva {

struct VoiceConfig {
    bool enabled = false;  ///< Speech-to-text.
    std::string voice = "em_alex";
    float volume = 1;
    std::string tts_engine = "auto";
    std::string tts_device = "auto";
    std::string stt_model = "small";
    std::string stt_device = "auto";
    std::string accent = "es-419";
    bool preload_models = false;
    std::optional<std::string> gpu_fallback;
    bool models_loaded = false;
    std::uint64_t comma_pause_ms = 77;
    std::uint64_t period_pause_ms = 222;
};

constexpr auto fields_of(Tag<VoiceConfig>) {
    using C = VoiceConfig;
    return fields("VoiceConfig", defaulted("enabled", &C::enabled), defaulted("voice", &C::voice),
                  defaulted("volume", &C::volume), defaulted("ttsEngine", &C::tts_engine),
                  defaulted("ttsDevice", &C::tts_device), defaulted("sttModel", &C::stt_model),
                  defaulted("sttDevice", &C::stt_device), defaulted("accent", &C::accent),
                  defaulted("preloadModels", &C::preload_models), defaulted("gpuFallback", &C::gpu_fallback),
                  defaulted("modelsLoaded", &C::models_loaded), defaulted("commaPauseMs", &C::comma_pause_ms),
                  defaulted("periodPauseMs", &C::period_pause_ms));
}

/// What is absent stays as it is.
struct VoiceConfigPatch {
    std::optional<bool> enabled;
    std::optional<std::string> voice;
    std::optional<float> volume;
    std::optional<std::string> tts_engine;
    std::optional<std::string> tts_device;
    std::optional<std::string> stt_model;
    std::optional<std::string> stt_device;
    std::optional<std::string> accent;
    std::optional<bool> preload_models;
    std::optional<std::uint64_t> comma_pause_ms;
    std::optional<std::uint64_t> period_pause_ms;
};

constexpr auto fields_of(Tag<VoiceConfigPatch>) {
    using P = VoiceConfigPatch;
    return fields("VoiceConfigPatch", defaulted("enabled", &P::enabled), defaulted("voice", &P::voice),
                  defaulted("volume", &P::volume), defaulted("ttsEngine", &P::tts_engine),
                  defaulted("ttsDevice", &P::tts_device), defaulted("sttModel", &P::stt_model),
                  defaulted("sttDevice", &P::stt_device), defaulted("accent", &P::accent),
                  defaulted("preloadModels", &P::preload_models),
                  defaulted("commaPauseMs", &P::comma_pause_ms),
                  defaulted("periodPauseMs", &P::period_pause_ms));
}

struct Accent {
    std::string_view id;
    std::string_view name;
};

inline constexpr std::array<Accent, 2> accents{{{"es-419", "Latinoamérica (es-419)"}, {"es", "España (es)"}}};

/// As it is stored and answered: with sorted members, and the volume in double precision.
Json voice_config_json(const VoiceConfig& config);

/// Fails for the first member whose value is none of its options.
Result<> validate_options(const VoiceConfigPatch& patch);

VoiceConfig patched(VoiceConfig config, const VoiceConfigPatch& patch);

/// Whatever is wrong with the file or the section gives the defaults, whole. Blocks.
VoiceConfig load_voice_config();

/// The section before and after a change.
struct VoiceConfigChange {
    VoiceConfig before;
    VoiceConfig after;
};

/// Changes the section as config.json holds it at that moment, whatever another daemon on the home wrote
/// last, and keeps the file's other sections; so it refuses a file that it cannot read. The error tells the
/// file and the cause.
Task<Result<VoiceConfigChange>> change_voice_config(std::function<void(VoiceConfig&)> change);

}  // namespace orva
