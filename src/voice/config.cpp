#include "voice/config.h"

#include <algorithm>

#include "async/blocking.h"
#include "core/config_file.h"
#include "core/shared_file.h"
#include "support/log.h"
#include "support/text.h"

namespace orva {
namespace {

Result<> validate_option(std::string_view name, const std::optional<std::string>& value,
                         std::initializer_list<std::string_view> options) {
    if (!value || std::ranges::find(options, *value) != options.end()) return {};
    return fail("Valor inválido para {}: '{}'. Opciones: {}", name, *value, join(options, ", "));
}

VoiceConfig voice_section_of(const ConfigDocument& document) {
    return read_record<VoiceConfig>(member(document.sections, "voice")).value_or(VoiceConfig());
}

}  // namespace

Json voice_config_json(const VoiceConfig& config) {
    Json json = to_json(config);
    json["volume"] = double{config.volume};
    return json;
}

Result<> validate_options(const VoiceConfigPatch& patch) {
    TRY(validate_option("ttsEngine", patch.tts_engine, {"auto", "kokoro", "piper", "edge-tts"}));
    TRY(validate_option("ttsDevice", patch.tts_device, {"auto", "cpu", "cuda", "directml"}));
    TRY(validate_option("sttModel", patch.stt_model, {"tiny", "base", "small", "medium", "large"}));
    TRY(validate_option("sttDevice", patch.stt_device, {"auto", "cpu", "cuda"}));
    return validate_option("accent", patch.accent, {accents[0].id, accents[1].id});
}

VoiceConfig patched(VoiceConfig config, const VoiceConfigPatch& patch) {
    const auto take = [](auto& member, const auto& given) {
        if (given) member = *given;
    };
    take(config.enabled, patch.enabled);
    take(config.tts_engine, patch.tts_engine);
    take(config.tts_device, patch.tts_device);
    take(config.stt_model, patch.stt_model);
    take(config.stt_device, patch.stt_device);
    take(config.accent, patch.accent);
    take(config.preload_models, patch.preload_models);
    take(config.comma_pause_ms, patch.comma_pause_ms);
    take(config.period_pause_ms, patch.period_pause_ms);
    if (patch.voice && !patch.voice->empty()) config.voice = *patch.voice;
    if (patch.volume) config.volume = std::clamp(*patch.volume, 0.0F, 1.0F);
    if (patch.tts_device && config.gpu_fallback != patch.tts_device) config.gpu_fallback.reset();
    return config;
}

VoiceConfig load_voice_config() {
    return read_record<VoiceConfig>(config_section("voice")).value_or(VoiceConfig());
}

Task<Result<VoiceConfigChange>> change_voice_config(std::function<void(VoiceConfig&)> change) {
    const Path path = CO_TRY(co_await blocking(config_json_path));
    const SharedFile<ConfigDocument, std::string> file(
        path, {.damaged = DamagedFile::Refused}, [path](const SharedFileError& error) {
            return fmt::format("no se pudo guardar {}: {}", path, error.cause);
        });
    auto changed = CO_TRY(co_await file.change(
        [change = std::move(change)](ConfigDocument& document) -> Result<VoiceConfigChange> {
            VoiceConfigChange changed{.before = voice_section_of(document)};
            changed.after = changed.before;
            change(changed.after);
            document.sections["voice"] = voice_config_json(changed.after);
            return changed;
        }));
    log_info("[voice] Config guardada en {}", path);
    co_return changed;
}

}  // namespace orva
