#include <cmath>
#include <complex>
#include <cstring>
#include <future>
#include <numbers>

#include "async/polling.h"
#include "platform/environment.h"
#include "support/encoding.h"
#include "support/scope_exit.h"
#include "support/text.h"
#include "support/time.h"
#include "tests/support/async_test.h"
#include "tests/support/daemon.h"
#include "tests/support/scripts.h"
#include "voice/wav.h"

namespace orva {
namespace {

using test::install_script;
using test::must;
using testing::HasSubstr;
using testing::StartsWith;

constexpr double tone_hertz = 440;

std::string tone(std::uint32_t rate, std::uint32_t seconds) {
    Sound sound{std::vector<float>(std::size_t{rate} * seconds), rate};
    for (std::size_t i = 0; i < sound.samples.size(); ++i) {
        sound.samples[i] = static_cast<float>(
            std::sin(2 * std::numbers::pi * tone_hertz * static_cast<double>(i) / rate) / 2);
    }
    return encode_wav(sound);
}

/// The amplitude of the tone, from 0 to 1, in the tenth of a second of a one-channel WAV where it is loudest.
double loudness_of_tone(std::string_view wav, std::uint32_t rate) {
    const std::size_t window = rate / 10;
    std::vector<std::int16_t> samples((wav.size() - 44) / 2);
    std::memcpy(samples.data(), wav.data() + 44, 2 * samples.size());

    double loudest = 0;
    for (std::size_t start = 0; start + window <= samples.size(); start += window) {
        std::complex<double> sum;
        for (std::size_t i = 0; i < window; ++i) {
            sum += std::polar(1.0, 2 * std::numbers::pi * tone_hertz * static_cast<double>(i) / rate) *
                   (samples[start + i] / 32768.0);
        }
        loudest = std::max(loudest, 2 * std::abs(sum) / static_cast<double>(window));
    }
    return loudest;
}

/// Both programs note their arguments, a line each. One speaks a tone; the other keeps what it heard.
class Voice : public testing::Test {
protected:
    Voice() {
        must(write_file("tone.wav", tone(24000, 3)));
        // It also keeps the text that it read, and who may read the text's file.
        install_script("edge-tts", R"(printf '%s\n' "$@" >spoken; cp "$4" read; stat -c %a "$4" >read.mode
                                      lame --quiet tone.wav "$6")");
        install_script("whisper-cli",
                       R"(printf '%s\n' "$@" >asked; cp "$4" heard.wav; echo " hola mundo" >"${10}.txt")");
        must(create_folders("temporary"));
        set_env("TMPDIR", to_utf8(must(current_folder()) / "temporary"));
    }

    static void enable_listening(const test::Daemon& daemon) {
        must(create_folders(daemon.folder() / "models"));
        must(write_file(daemon.folder() / "models/ggml-small.bin", ""));
        EXPECT_EQ(daemon.post("/api/v1/voice/config", {{"enabled", true}}).status, 200);
    }

    /// What the runs of the programs left in the temporary folder.
    static std::vector<std::string> leftovers() {
        std::vector<std::string> names;
        for (const auto& entry : must(list_folder("temporary")))
            if (to_utf8(entry.name).starts_with("orva-voice")) names.push_back(to_utf8(entry.name));
        return names;
    }

    static std::string failure_of(const test::Reply& reply) {
        return fmt::format("{} {}", reply.status,
                           string_member(member(reply.json, "error"), "message").value_or(""));
    }
};

TEST_F(Voice, TranscribesAWavOnceEverythingIsInPlace) {
    const test::Daemon daemon;
    const Json request{{"wav_b64", base64_encode(tone(48000, 1))}};
    const auto transcribe = [&](const Json& body) { return daemon.post("/api/v1/voice/transcribe", body); };

    EXPECT_THAT(failure_of(transcribe(request)), StartsWith("500 voz deshabilitada"));
    daemon.post("/api/v1/voice/config", {{"enabled", true}});
    EXPECT_THAT(failure_of(transcribe(request)), StartsWith("500 modelo whisper 'small' no encontrado en "));
    enable_listening(daemon);
    EXPECT_THAT(failure_of(transcribe({{"wav_b64", "YQ"}})), StartsWith("500 wav_b64 inválido: "));
    EXPECT_EQ(failure_of(transcribe({{"seconds", 601}})), "500 grabación demasiado larga (máximo 600 s)");

    EXPECT_EQ(transcribe(request).json, (Json{{"text", "hola mundo"}}));
    EXPECT_THAT(must(read_file("asked")),
                testing::ContainsRegex("^-m\n.*/ggml-small.bin\n-f\n.*\\.wav\n-l\nes\n-np\n-otxt\n-of\n"));
    EXPECT_EQ(must(read_file("heard.wav")).size(), 44u + 2 * speech_rate);
    EXPECT_NEAR(loudness_of_tone(must(read_file("heard.wav")), speech_rate), 0.5, 0.01);

    install_script("whisper-cli", "exit 3");
    EXPECT_THAT(failure_of(transcribe(request)), StartsWith("500 whisper.cpp terminó con error (exit 3)."));
    EXPECT_EQ(leftovers(), std::vector<std::string>());
}

TEST_F(Voice, SynthesizesTheTextAsItStands) {
    const test::Daemon daemon;
    const auto reply =
        daemon.post("/api/v1/voice/synthesize", {{"text", " $(id) \"año\" "}, {"voice", "es-ES"}});
    EXPECT_THAT(
        must(read_file("spoken")),
        testing::ContainsRegex("^--voice\nes-ES\n--file\n.*/temporary/orva-voice-.*\n--write-media\n"));
    EXPECT_EQ(must(read_file("read")), "$(id) \"año\"");
    EXPECT_EQ(must(read_file("read.mode")), "600\n");
    EXPECT_NEAR(reply.json["duration_ms"].get<double>(), 3000, 100);
    EXPECT_NEAR(loudness_of_tone(must(base64_decode(reply.json["audio"].get<std::string>())), 24000), 0.5,
                0.05);

    EXPECT_EQ(daemon.post("/api/v1/voice/preview").json["voice"], "es-MX-DaliaNeural");
    EXPECT_EQ(daemon.get("/api/v1/voice/status").json["available"]["ttsEngines"], Json::array({"edge-tts"}));
    const auto stream = daemon.post("/api/v1/voice/speak-stream", {{"text", "hola"}});
    EXPECT_EQ(stream.header("content-type"), "application/x-ndjson");
    EXPECT_THAT(stream.body, testing::EndsWith(R"("gap_ms":0,"index":0,"total":1})"
                                               "\n"));

    EXPECT_EQ(failure_of(daemon.post("/api/v1/voice/speak", {{"text", " \t"}})),
              "400 El campo 'text' no puede estar vacío");
    install_script("edge-tts", "echo sin red >&2; exit 1");
    EXPECT_EQ(failure_of(daemon.post("/api/v1/voice/speak-stream", {{"text", "hola"}})),
              "500 edge-tts salió con error: sin red\n");
    EXPECT_EQ(leftovers(), std::vector<std::string>());
}

// Speech of two joined parts, one second of 16 kHz mono and one of 44.1 kHz stereo, is each part at its own
// rate: two seconds of the tone.
TEST_F(Voice, SpeechThatChangesItsFormatIsTakenPartByPart) {
    install_script("edge-tts", R"(sox -n -r 16000 -c 1 a.wav synth 1 sine 440 vol 0.5
                                  sox -n -r 44100 -c 2 b.wav synth 1 sine 440 vol 0.5
                                  lame --quiet a.wav a.mp3 && lame --quiet b.wav b.mp3 && cat a.mp3 b.mp3 >"$6")");
    const test::Daemon daemon;
    const auto reply = daemon.post("/api/v1/voice/synthesize", {{"text", "hola"}});
    ASSERT_EQ(reply.status, 200) << reply.body;
    // Each encoded part is a little longer than what it was made of.
    EXPECT_NEAR(reply.json["duration_ms"].get<double>(), 2100, 100);
    const std::string wav = must(base64_decode(reply.json["audio"].get<std::string>()));
    const std::size_t last_half_second = 2 * 8000;
    ASSERT_GT(wav.size(), 44 + last_half_second);
    const std::string ending = wav.substr(0, 44) + wav.substr(wav.size() - last_half_second);
    EXPECT_NEAR(loudness_of_tone(ending, 16000), 0.5, 0.05);
}

// Every user of the machine may read the arguments of a running program.
TEST_F(Voice, NoArgumentCarriesTheSpokenText) {
    const test::Daemon daemon;
    const std::string secret = "Tu clave del banco es 4321";
    for (const char* route : {"/api/v1/voice/synthesize", "/api/v1/voice/speak-stream"}) {
        SCOPED_TRACE(route);
        const auto reply = daemon.post(route, {{"text", secret}});
        EXPECT_EQ(reply.status, 200);
        EXPECT_THAT(reply.body, HasSubstr(R"("duration_ms":)"));
        // Words, not the number alone, which the random names of the temporary files may hold too.
        EXPECT_THAT(must(read_file("spoken")), testing::Not(HasSubstr("clave del banco")));
        EXPECT_EQ(must(read_file("read")), secret);
        EXPECT_EQ(leftovers(), std::vector<std::string>());
    }
    EXPECT_EQ(daemon.post("/api/v1/voice/preview").status, 200);
    EXPECT_EQ(must(read_file("read")), "Hola, esta es una muestra de mi voz.");
    EXPECT_THAT(must(read_file("spoken")), testing::Not(HasSubstr("Hola")));
}

TEST_F(Voice, AMachineWithoutSoundSaysSo) {
    must(write_file("no-cards.conf", "pcm.default { type hw card 31 }"));
    const test::Daemon daemon(
        {.environment = {{"ALSA_CONFIG_PATH", to_utf8(must(current_folder()) / "no-cards.conf")}}});
    enable_listening(daemon);
    EXPECT_EQ(failure_of(daemon.post("/api/v1/voice/transcribe", {{"seconds", 1}})),
              "500 no se encontró un micrófono de entrada");
    EXPECT_THAT(failure_of(daemon.post("/api/v1/voice/speak", {{"text", "hola"}})),
                StartsWith("500 no se pudo abrir salida de audio: "));
}

// A private sound server feeds its one output back into its one input.
TEST_F(Voice, HearsThroughTheMicrophoneWhatItSpeaks) {
    const Path socket = must(current_folder()) / "sound";
    const Process server = must(Process::start_detached(
        {.program = "pulseaudio",
         .arguments = {"-n", "--exit-idle-time=-1", "--use-pid-file=no", "--disable-shm",
                       "--load=module-null-sink norewinds=1",
                       fmt::format("--load=module-native-protocol-unix socket={} auth-anonymous=1", socket)}},
        must(OutputLog::open("sound.log"))));
    const ScopeExit stop([&] { server.kill_tree(); });
    ASSERT_TRUE(poll_until(30s, 20ms, [&] { return path_exists(socket); })) << must(read_file("sound.log"));
    must(write_file(".asoundrc", "pcm.!default { type pulse }\nctl.!default { type pulse }\n"));

    const test::Daemon daemon({.environment = {{"PULSE_SERVER", fmt::format("unix:{}", socket)}}});
    enable_listening(daemon);
    auto listening = std::async(std::launch::async,
                                [&] { return daemon.post("/api/v1/voice/transcribe", {{"seconds", 5}}); });
    ASSERT_TRUE(daemon.wait_for_output("[voice] Grabando 5s desde"));

    const Stopwatch speaking;
    EXPECT_EQ(daemon.post("/api/v1/voice/speak", {{"text", "hola"}}).status, 200);
    EXPECT_GT(speaking.elapsed(), 2500ms);
    EXPECT_THAT(listening.get().body, HasSubstr("hola mundo"));
    EXPECT_GT(loudness_of_tone(must(read_file("heard.wav")), speech_rate), 0.3);
}

}  // namespace
}  // namespace orva
