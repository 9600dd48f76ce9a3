#pragma once

// Belongs to the event loop. Transcriptions may overlap; changes of the configuration take turns.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "async/mutex.h"
#include "platform/path.h"
#include "voice/config.h"

namespace orva {

struct VoiceInfo {
    std::string_view id;
    std::string_view name;
    std::string_view gender;
    std::string_view lang = "es";
};

inline constexpr std::array<VoiceInfo, 3> voices{{
    {"em_alex", "Alex (masculino)", "male"},
    {"ef_dora", "Dora (femenino)", "female"},
    {"em_santa", "Santa (grave)", "male"},
}};

/// The voice configuration, which is read on first use, and speech-to-text.
class VoiceService {
public:
    Task<VoiceConfig> get_config();

    /// Nothing changes unless the new configuration could be saved.
    Task<Result<VoiceConfig>> update_config(VoiceConfigPatch patch);

    /// There is no model to load: records the wish, and yields a text that says so.
    Task<Result<std::string>> preload_models();

    Task<Result<std::string>> transcribe_wav(std::string wav);

    /// 0 seconds stand for 8.
    Task<Result<std::string>> record_and_transcribe(std::uint64_t seconds);

private:
    /// Once it is held, `config_` is there.
    Task<AsyncMutex::Guard> lock_config();

    /// Fails also while speech-to-text is switched off.
    Task<Result<Path>> whisper_model_path();

    AsyncMutex turns_;
    std::optional<VoiceConfig> config_;
    std::optional<Path> model_path_;
};

}  // namespace orva
