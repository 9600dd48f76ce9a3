#include "voice/config.h"

#include <algorithm>

#include "core/config_file.h"
#include "platform/files.h"
#include "support/log.h"
#include "support/text.h"

namespace orva {
namespace {

Result<> validate_option(std::string_view name, const std::optional<std::string>& value,
                         std::initializer_list<std::string_view> options) {
    if (!value || std::ranges::find(options, *value) != options.end()) return {};
    return fail("Valor inválido para {}: '{}'. Opciones: {}", name, *value, join(options, ", "));
}

Result<> write_section(const Path& path, const VoiceConfig& config) {
    Json document = TRY(read_config_file(path));
    document["voice"] = voice_config_json(config);
    TRY(write_file_atomically(path, to_pretty_text(document)));
    return {};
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

Result<> save_voice_config(const VoiceConfig& config) {
    const Path path = TRY(config_json_path());
    if (const auto written = write_section(path, config); !written) {
        return fail("no se pudo guardar {}: {}", path, written.error());
    }
    log_info("[voice] Config guardada en {}", path);
    return {};
}

}  // namespace orva
