#include "voice/audio_devices.h"

#include <algorithm>
#include <mutex>
#include <thread>

#include <portaudio.h>

#include "support/log.h"
#include "support/text.h"

namespace orva {
namespace {

/// One stream, with the use of PortAudio that it needs. The library is not thread-safe but for moving
/// samples, so everything else takes turns.
class AudioStream {
public:
    AudioStream() : initialized_(in_turn(Pa_Initialize)) {}
    AudioStream(const AudioStream&) = delete;
    AudioStream& operator=(const AudioStream&) = delete;
    ~AudioStream() {
        if (stream_) in_turn(Pa_CloseStream, stream_);
        if (initialized_) in_turn(Pa_Terminate);
    }

    /// Null when there is none.
    const PaDeviceInfo* default_input() const {
        return initialized_ ? Pa_GetDeviceInfo(Pa_GetDefaultInputDevice()) : nullptr;
    }

    Result<> open_input(int channels, double rate, PaStreamCallback* callback, void* context) {
        return in_turn(Pa_OpenDefaultStream, &stream_, channels, 0, paFloat32, rate,
                       paFramesPerBufferUnspecified, callback, context);
    }

    Result<> open_output(double rate) {
        TRY(initialized_);
        return in_turn(Pa_OpenDefaultStream, &stream_, 0, 1, paFloat32, rate, paFramesPerBufferUnspecified,
                       nullptr, nullptr);
    }

    Result<> start() { return in_turn(Pa_StartStream, stream_); }

    /// Waits until what was written has been played, and no callback runs.
    Result<> stop() { return outcome(Pa_StopStream(stream_)); }

    Result<> write(std::span<const float> samples) {
        const PaError status =
            Pa_WriteStream(stream_, samples.data(), static_cast<unsigned long>(samples.size()));
        return outcome(status == paOutputUnderflowed ? paNoError : status);
    }

private:
    static Result<> outcome(PaError status) {
        if (status != paNoError) return fail(Pa_GetErrorText(status));
        return {};
    }

    static Result<> in_turn(auto function, auto... arguments) {
        const std::lock_guard turn(turns_);
        return outcome(function(arguments...));
    }

    static inline std::mutex turns_;
    Result<> initialized_;
    PaStream* stream_ = nullptr;
};

/// Written by the sound system's thread while the stream runs, and read only after that.
struct Capture {
    std::size_t channels = 1;
    std::vector<float> interleaved = {};
    bool overflowed = false;
};

int capture_samples(const void* input, void*, unsigned long frames, const PaStreamCallbackTimeInfo*,
                    PaStreamCallbackFlags flags, void* context) {
    auto& capture = *static_cast<Capture*>(context);
    const auto* samples = static_cast<const float*>(input);
    if (samples)
        capture.interleaved.insert(capture.interleaved.end(), samples, samples + frames * capture.channels);
    if (flags & paInputOverflow) capture.overflowed = true;
    return paContinue;
}

Result<Sound> capture_for(std::chrono::seconds length) {
    Capture capture;
    AudioStream stream;
    const PaDeviceInfo* device = stream.default_input();
    if (!device) return fail("no se encontró un micrófono de entrada");

    // Sound servers offer dozens of channels, of which a microphone fills one or two.
    const int channels = std::clamp(device->maxInputChannels, 1, 2);
    const auto rate = static_cast<std::uint32_t>(device->defaultSampleRate);
    const std::string name = device->name ? decode_lossy(device->name) : "desconocido";
    if (rate == 0) return fail("sin configuración de entrada para '{}': no indica su frecuencia", name);
    log_info("[voice] Grabando {}s desde '{}' ({} Hz, {} canales)...", length.count(), name, rate, channels);

    capture.channels = static_cast<std::size_t>(channels);
    capture.interleaved.reserve(capture.channels * rate * static_cast<std::size_t>(length.count() + 1));
    if (const auto opened = stream.open_input(channels, rate, capture_samples, &capture); !opened) {
        return fail("no se pudo abrir el micrófono: {}", opened.error());
    }
    if (const auto started = stream.start(); !started)
        return fail("no se pudo iniciar la grabación: {}", started.error());
    std::this_thread::sleep_for(length);

    const auto stopped = stream.stop();
    if (!stopped || capture.overflowed) {
        log_error("[voice] error en el stream de audio: {}",
                  stopped ? "se perdieron muestras" : stopped.error());
    }
    return Sound{mix_to_mono(capture.interleaved, capture.channels), rate};
}

}  // namespace

Result<std::string> record_microphone(std::chrono::seconds length) {
    Sound sound = TRY(capture_for(length));
    if (sound.samples.empty())
        return fail("no se capturó audio del micrófono (¿está silenciado o sin permisos?)");
    std::string wav = encode_wav(resample_to_16k(std::move(sound)));
    log_info("[voice] Grabación completada ({} bytes WAV)", wav.size());
    return wav;
}

Result<> play_sound(const Sound& sound) {
    AudioStream stream;
    if (const auto opened = stream.open_output(sound.rate); !opened) {
        return fail("no se pudo abrir salida de audio: {}", opened.error());
    }
    const auto played = stream.start().and_then([&] { return stream.write(sound.samples); }).and_then([&] {
        return stream.stop();
    });
    if (!played) return fail("no se pudo crear sink de audio: {}", played.error());
    return {};
}

}  // namespace orva
