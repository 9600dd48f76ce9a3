#include "voice/service.h"

#include "async/blocking.h"
#include "core/config_file.h"
#include "support/log.h"
#include "voice/audio_devices.h"
#include "voice/wav.h"
#include "voice/whisper.h"

namespace orva {
namespace {

constexpr std::uint64_t usual_recording_seconds = 8;
constexpr std::uint64_t longest_recording_seconds = 600;

void announce_loaded(const VoiceConfig& config) {
    if (config.enabled)
        return log_info("[voice] STT habilitado (el modelo whisper se carga en la primera petición)");
    log_info("[voice] STT deshabilitado (default, cero RAM). Habilítalo con POST /api/v1/voice/config {}",
             R"({"enabled":true})");
}

void announce_update(const VoiceConfig& config, bool model_changed) {
    if (!config.enabled) log_info("[voice] STT deshabilitado — el modelo whisper no se carga");
    if (model_changed) {
        log_info("[voice] sttModel cambiado a '{}' — el modelo se recarga en la primera petición",
                 config.stt_model);
    } else if (config.enabled) {
        log_info("[voice] STT habilitado — el modelo se carga en la primera petición");
    }
}

/// What the file held, and how it stood just before it was read.
struct ReadConfig {
    std::optional<FileInfo> stamp;
    VoiceConfig config;
};

/// Nothing when the file still stands as `seen`.
std::optional<ReadConfig> read_unless_seen(const std::optional<std::optional<FileInfo>>& seen) {
    // Examined before it is read, so that a file replaced in between is read again at the next look.
    std::optional<FileInfo> stamp;
    if (const auto path = config_json_path()) {
        if (auto info = file_info(*path)) stamp = *std::move(info);
    }
    if (seen && *seen == stamp) return std::nullopt;
    return ReadConfig{std::move(stamp), load_voice_config()};
}

Task<Result<std::string>> transcribe(Path model, std::string wav) {
    std::string speech = CO_TRY(co_await blocking([wav = std::move(wav)] { return decode_wav(wav); }));
    log_info("[voice] Transcribiendo {} bytes WAV...", speech.size());
    co_return co_await run_whisper_cli(std::move(model), std::move(speech));
}

}  // namespace

Task<AsyncMutex::Guard> VoiceService::lock_config() {
    auto turn = co_await turns_.lock();
    const Deadline now = Clock::now();
    if (!config_ || now >= next_look_) {
        next_look_ = now + look_interval;
        co_await read_changes();
    }
    co_return turn;
}

Task<> VoiceService::read_changes() {
    auto read = co_await blocking([seen = seen_] { return read_unless_seen(seen); });
    if (!read) co_return;
    seen_ = std::move(read->stamp);
    if (config_) {
        learn(std::move(read->config));
    } else {
        config_ = std::move(read->config);
        announce_loaded(*config_);
    }
}

void VoiceService::learn(VoiceConfig config) {
    if (config.stt_model != config_->stt_model || !config.enabled) model_path_.reset();
    config_ = std::move(config);
}

Task<VoiceConfig> VoiceService::get_config() {
    const auto turn = co_await lock_config();
    co_return *config_;
}

Task<Result<VoiceConfig, VoiceConfigError>> VoiceService::update_config(VoiceConfigPatch patch) {
    using Kind = VoiceConfigError::Kind;
    if (auto valid = validate_options(patch); !valid)
        co_return fail(VoiceConfigError{Kind::Refused, std::move(valid).error()});
    const auto turn = co_await lock_config();
    auto changed = co_await change_voice_config(
        [patch = std::move(patch)](VoiceConfig& config) { config = patched(std::move(config), patch); });
    if (!changed) co_return fail(VoiceConfigError{Kind::Unsaved, std::move(changed).error()});

    // The file has been replaced since it was last examined: the next look reads it again.
    seen_.reset();
    learn(changed->after);
    announce_update(changed->after, changed->after.stt_model != changed->before.stt_model);
    co_return changed->after;
}

Task<Result<std::string>> VoiceService::preload_models() {
    const auto turn = co_await lock_config();
    auto changed =
        CO_TRY(co_await change_voice_config([](VoiceConfig& config) { config.models_loaded = true; }));
    seen_.reset();
    learn(std::move(changed.after));
    log_info("[voice] modelsLoaded persistido (carga manual de modelos)");
    co_return "este build no incluye el motor TTS (feature `ml`) El próximo arranque no esperará.";
}

Task<Result<Path>> VoiceService::whisper_model_path() {
    const auto turn = co_await lock_config();
    if (!config_->enabled)
        co_return fail(R"(voz deshabilitada: habilítala con POST /api/v1/voice/config {"enabled":true})");
    if (!model_path_)
        model_path_ =
            CO_TRY(co_await blocking([size = config_->stt_model] { return find_whisper_model(size); }));
    co_return *model_path_;
}

Task<Result<std::string>> VoiceService::transcribe_wav(std::string wav) {
    Path model = CO_TRY(co_await whisper_model_path());
    co_return co_await transcribe(std::move(model), std::move(wav));
}

Task<Result<std::string>> VoiceService::record_and_transcribe(std::uint64_t seconds) {
    Path model = CO_TRY(co_await whisper_model_path());
    if (seconds > longest_recording_seconds)
        co_return fail("grabación demasiado larga (máximo {} s)", longest_recording_seconds);

    const std::chrono::seconds length(seconds == 0 ? usual_recording_seconds : seconds);
    std::string wav = CO_TRY(co_await blocking([length] { return record_microphone(length); }));
    co_return co_await transcribe(std::move(model), std::move(wav));
}

}  // namespace orva
