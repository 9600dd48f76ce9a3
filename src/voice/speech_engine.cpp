#include "voice/speech_engine.h"

#include "async/child_process.h"
#include "platform/environment.h"
#include "support/encoding.h"
#include "support/text.h"
#include "support/time.h"
#include "voice/audio_devices.h"
#include "voice/mp3.h"
#include "voice/scratch_folder.h"

namespace orva {
namespace {

constexpr std::size_t shortest_mp3 = 100;

std::optional<Path> find_edge_tts() {
    return find_program("edge-tts");
}

Result<Sound> read_speech(const Path& file) {
    const auto mp3 = read_file(file);
    if (!mp3) return fail("edge-tts no escribió audio: {}", mp3.error());
    if (mp3->size() < shortest_mp3) return fail("edge-tts no produjo audio");
    return decode_mp3(*mp3);
}

Task<Result<Sound>> run_edge_tts(std::string text, std::string voice, Duration time_limit) {
    const auto program = co_await blocking(find_edge_tts);
    if (!program) co_return fail("edge-tts no está en PATH");
    const auto scratch = co_await make_scratch_folder();
    if (!scratch) co_return fail("no se pudo ejecutar edge-tts: {}", scratch.error());

    // The text goes in a file of our own: every user of the machine may read a program's arguments.
    const Path input = scratch->path() / "text.txt";
    const auto written = co_await blocking(
        [input, text = std::move(text)] { return create_new_file(input, text, Access::Private); });
    if (!written) co_return fail("no se pudo ejecutar edge-tts: {}", written.error());

    const Path output =
        scratch->path() / fmt::format("orva-fallback-{}-{}.mp3", current_process_id(), unix_milliseconds());
    const auto run = co_await run_process(
        {.program = *program,
         .arguments = {"--voice", voice, "--file", to_utf8(input), "--write-media", to_utf8(output)},
         .time_limit = time_limit});
    if (!run) co_return fail("no se pudo ejecutar edge-tts: {}", run.error());
    if (run->timed_out) co_return fail("edge-tts excedió {}s de timeout", time_limit / 1s);
    if (!run->status.success())
        co_return fail("edge-tts salió con error: {}", decode_lossy(run->error_output));
    co_return co_await blocking([output] { return read_speech(output); });
}

}  // namespace

std::string default_edge_voice() {
    return get_env("ORVA_EDGE_VOICE").value_or("es-MX-DaliaNeural");
}

EdgeTtsFallback::EdgeTtsFallback(Duration time_limit)
    : time_limit_(time_limit), available_(find_edge_tts().has_value()) {}

Task<Result<Sound>> EdgeTtsFallback::voice_text(std::string text, std::string voice) const {
    if (!available_) {
        co_return fail(
            "motor TTS no disponible: instala edge-tts (pip install edge-tts) o compila el daemon con la "
            "feature `ml`");
    }
    co_return co_await run_edge_tts(std::move(text), std::move(voice), time_limit_);
}

Task<Result<Speech>> EdgeTtsFallback::synthesize(std::string text, std::optional<std::string> voice) const {
    Sound sound = CO_TRY(co_await voice_text(std::move(text), voice.value_or(default_edge_voice())));
    co_return co_await blocking(
        [sound = std::move(sound)] { return Speech{base64_encode(encode_wav(sound)), duration_ms(sound)}; });
}

Task<Result<std::uint64_t>> EdgeTtsFallback::speak(std::string text) const {
    Sound sound = CO_TRY(co_await voice_text(std::move(text), default_edge_voice()));
    const std::uint64_t duration = duration_ms(sound);
    CO_TRY(co_await blocking([sound = std::move(sound)] { return play_sound(sound); }));
    co_return duration;
}

Json EdgeTtsFallback::status() const {
    const std::string_view engine = available_ ? "edge-tts" : "none";
    const Json none = Json::array();
    return {
        {"model_loaded", false},
        {"model_path", ""},
        {"enabled", available_},
        {"engine", engine},
        {"voice", default_edge_voice()},
        {"volume", 1.0},
        {"current", {{"engine", engine}, {"device", "cpu"}}},
        {"available",
         {{"gpu", none},
          {"gpuNames", none},
          {"ttsEngines", available_ ? Json::array({engine}) : none},
          {"sttModels", none},
          {"espeak", false}}},
        {"models", {{"kokoro", false}, {"piper", false}}},
        {"message", available_
                        ? "Fallback: edge-tts CLI detectado — voz disponible sin feature `ml`."
                        : "Fallback sin motor: instala edge-tts (pip install edge-tts) o compila el daemon "
                          "con la feature `ml` para voz real."},
    };
}

}  // namespace orva
