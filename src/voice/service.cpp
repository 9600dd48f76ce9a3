#include "voice/service.h"

#include "async/blocking.h"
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

Task<Result<std::string>> transcribe(Path model, std::string wav) {
    std::string speech = CO_TRY(co_await blocking([wav = std::move(wav)] { return decode_wav(wav); }));
    log_info("[voice] Transcribiendo {} bytes WAV...", speech.size());
    co_return co_await run_whisper_cli(std::move(model), std::move(speech));
}

}  // namespace

Task<AsyncMutex::Guard> VoiceService::lock_config() {
    auto turn = co_await turns_.lock();
    if (!config_) {
        config_ = co_await blocking(load_voice_config);
        announce_loaded(*config_);
    }
    co_return turn;
}

Task<VoiceConfig> VoiceService::get_config() {
    const auto turn = co_await lock_config();
    co_return *config_;
}

Task<Result<VoiceConfig>> VoiceService::update_config(VoiceConfigPatch patch) {
    CO_TRY(validate_options(patch));
    const auto turn = co_await lock_config();
    const VoiceConfig updated = patched(*config_, patch);
    CO_TRY(co_await blocking([updated] { return save_voice_config(updated); }));

    const bool model_changed = updated.stt_model != config_->stt_model;
    config_ = updated;
    if (model_changed || !updated.enabled) model_path_.reset();
    announce_update(updated, model_changed);
    co_return updated;
}

Task<Result<std::string>> VoiceService::preload_models() {
    const auto turn = co_await lock_config();
    CO_TRY(co_await blocking([] {
        VoiceConfig stored = load_voice_config();
        stored.models_loaded = true;
        return save_voice_config(stored);
    }));
    config_->models_loaded = true;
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
