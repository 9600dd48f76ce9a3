#include "bridge/handlers/speech.h"

#include "support/log.h"
#include "support/text.h"
#include "voice/speech_engine.h"

namespace orva {
namespace {

struct SynthesizeRequest {
    std::string text;
    std::optional<std::string> voice;
};

struct SpeakRequest {
    std::string text;
};

struct PreviewRequest {
    std::optional<std::string> voice;
};

constexpr auto fields_of(Tag<SynthesizeRequest>) {
    return fields("SynthesizeRequest", required("text", &SynthesizeRequest::text),
                  defaulted("voice", &SynthesizeRequest::voice));
}

constexpr auto fields_of(Tag<SpeakRequest>) {
    return fields("SpeakRequest", required("text", &SpeakRequest::text));
}

constexpr auto fields_of(Tag<PreviewRequest>) {
    return fields("PreviewRequest", defaulted("voice", &PreviewRequest::voice));
}

template <class T>
ApiResult<T> read_body(std::string_view body) {
    return read_record<T>(body).map_error(
        [](const std::string& why) { return api_error_bad_request("Body inválido: " + why); });
}

/// With its text trimmed.
template <class T>
ApiResult<T> read_utterance(std::string_view body) {
    T request = TRY(read_body<T>(body));
    request.text = std::string(trim(request.text));
    if (request.text.empty()) return fail(api_error_bad_request("El campo 'text' no puede estar vacío"));
    return request;
}

/// `reply` with the speech and its duration added.
Task<ApiResult<>> audio_reply(BridgeState& state, std::string text, std::optional<std::string> voice,
                              Json reply) {
    Speech speech = CO_TRY((co_await state.tts_executor.synthesize(std::move(text), std::move(voice)))
                               .map_error(api_error_internal));
    reply["audio"] = std::move(speech.wav_base64);
    reply["duration_ms"] = speech.duration_ms;
    co_return reply;
}

}  // namespace

Task<ApiResult<>> synthesize(BridgeState& state, TextBody body) {
    const auto request = CO_TRY(read_utterance<SynthesizeRequest>(*body));
    co_return co_await audio_reply(state, request.text, request.voice,
                                   {{"ok", true}, {"engine", "edge-tts"}});
}

Task<ApiResult<Response>> speak_stream(BridgeState& state, TextBody body) {
    const auto request = CO_TRY(read_utterance<SynthesizeRequest>(*body));
    const Json chunk = CO_TRY(
        co_await audio_reply(state, request.text, std::nullopt, {{"gap_ms", 0}, {"index", 0}, {"total", 1}}));
    co_return bytes_response(200, "application/x-ndjson", to_text(chunk) + '\n');
}

Task<ApiResult<>> speak(BridgeState& state, TextBody body) {
    const auto request = CO_TRY(read_utterance<SpeakRequest>(*body));
    const auto duration =
        CO_TRY((co_await state.tts_executor.speak(request.text)).map_error(api_error_internal));
    log_error("[tts] speak ok ({} ms)", duration);
    co_return Json{{"ok", true}, {"engine", "edge-tts"}, {"duration_ms", duration}};
}

Task<ApiResult<>> preview_voice(BridgeState& state, TextBody body) {
    const auto request = CO_TRY(read_body<PreviewRequest>(is_blank(*body) ? "{}" : *body));
    const std::string voice = request.voice.value_or(default_edge_voice());
    co_return co_await audio_reply(state, "Hola, esta es una muestra de mi voz.", voice, {{"voice", voice}});
}

Json speech_status(BridgeState& state) {
    return state.tts_executor.status();
}

}  // namespace orva
