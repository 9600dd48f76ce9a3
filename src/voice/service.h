#pragma once

// Belongs to the event loop. Transcriptions may overlap; changes of the configuration take turns.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "async/mutex.h"
#include "platform/files.h"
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

/// Why the configuration did not change.
struct VoiceConfigError {
    enum class Kind {
        Refused,  ///< A value that is none of its options.
        Unsaved,  ///< config.json could not be read or written.
    };

    Kind kind;
    std::string message;
};

/// The voice configuration, which is read on first use, and speech-to-text. Other daemons on the home change
/// the configuration too: each change here starts from what the file holds at that moment, and what another
/// wrote is seen here within `look_interval`.
class VoiceService {
public:
    /// How often the file is looked at, at most, for what another daemon wrote.
    static constexpr Duration look_interval = std::chrono::seconds(1);

    Task<VoiceConfig> get_config();

    /// Nothing changes unless the new configuration could be saved.
    Task<Result<VoiceConfig, VoiceConfigError>> update_config(VoiceConfigPatch patch);

    /// There is no model to load: records the wish, and yields a text that says so.
    Task<Result<std::string>> preload_models();

    Task<Result<std::string>> transcribe_wav(std::string wav);

    /// 0 seconds stand for 8.
    Task<Result<std::string>> record_and_transcribe(std::uint64_t seconds);

private:
    /// Once it is held, `config_` is there, as the file held it at most `look_interval` ago.
    Task<AsyncMutex::Guard> lock_config();
    /// Takes what the file holds, unless it still stands as it did when it was last read.
    Task<> read_changes();
    /// Makes `config` the current one, and forgets a model path that it no longer uses.
    void learn(VoiceConfig config);

    /// Fails also while speech-to-text is switched off.
    Task<Result<Path>> whisper_model_path();

    AsyncMutex turns_;
    std::optional<VoiceConfig> config_;
    std::optional<Path> model_path_;
    /// How the file stood when `config_` was read from it; nothing when that is not known, as after a change.
    std::optional<std::optional<FileInfo>> seen_;
    Deadline next_look_ = {};
};

}  // namespace orva
