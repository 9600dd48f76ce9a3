/*
 * Describes the speech routes: one plays a text on the speaker, two return WAV audio as base64,
 * and one reports the service's state. All four list a 503 for a missing service, and the three
 * that synthesize also share a 500.
 */
#include "bridge/openapi/operation.h"

namespace orva::openapi {

// `speak` and `synthesize` require a text that is not blank, so `{"text": "  "}` does not fit.
// `voice` may be left out or null where it is declared, and for `preview` the whole body is
// optional.
Area voice_operations() {
    using enum Method;
    // Kept in one place so that the three synthesizing operations give the same wording; `status`
    // synthesizes nothing and leaves it out.
    const Reply no_speech_engine{500, "Sin motor de voz instalado (edge-tts), o la síntesis falló"};
    // clang-format off
    return {.tag = "voice", .operations = {
        {Post, "/api/v1/voice/speak", "speak",
         {json(200, "Texto sintetizado y reproducido"),
          {400, "Texto vacío o inválido"},
          no_speech_engine,
          {503, "TTS Service no disponible"}},
         object({"text"}, {{"text", not_blank(text())}}),
         "Sintetiza `text` con la voz configurada y la reproduce por el altavoz.",
         "Body: `{\"text\": \"Hola mundo\"}` → `{\"ok\": true, \"duration_ms\": N}`."},
        {Post, "/api/v1/voice/preview", "preview",
         {json(200, "Muestra de voz sintetizada (WAV base64)"),
          {400, "Voz inválida"},
          no_speech_engine,
          {503, "TTS Service no disponible"}},
         optional_body(object({}, {{"voice", or_null(text())}})),
         "Sintetiza una muestra de voz y devuelve el audio WAV en base64 (sin\n"
         "reproducirlo). Body: `{\"voice\": \"ef_dora\"}` → `{\"audio\": \"<base64 wav>\",\n"
         "\"duration_ms\": N, \"voice\": \"ef_dora\"}`."},
        {Post, "/api/v1/voice/synthesize", "synthesize",
         {json(200, "Audio WAV en base64"),
          {400, "Texto vacío o inválido"},
          no_speech_engine,
          {503, "TTS Service no disponible"}},
         object({"text"}, {{"text", not_blank(text())}, {"voice", or_null(text())}}),
         "Sintetiza TEXTO ARBITRARIO y devuelve el audio WAV en base64 (sin\n"
         "reproducirlo), para que el cliente lo descargue o guarde.\n"
         "Body: `{\"text\": \"Hola mundo\", \"voice\"?: \"em_alex\"}` → `{\"ok\": true,\n"
         "\"audio\": \"<base64 wav>\", \"duration_ms\": N, \"engine\": \"kokoro-ort\"}`."},
        {Get, "/api/v1/voice/status", "status",
         {json(200, "Estado del TTS Service"), {503, "TTS Service no disponible"}},
         no_body,
         "Estado del motor TTS para debug."},
    }};
    // clang-format on
}

}  // namespace orva::openapi
