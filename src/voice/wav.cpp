#include "voice/wav.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <concepts>
#include <cstring>
#include <numeric>
#include <optional>

namespace orva {
namespace {

static_assert(std::endian::native == std::endian::little, "numbers are copied as WAV has them");

/// A header may declare anything; this is what it can make us allocate.
constexpr std::uint64_t most_samples = 16'777'216;

constexpr std::uint16_t integer_format = 1;
constexpr std::uint16_t float_format = 3;
constexpr std::uint16_t extensible_format = 0xFFFE;

template <class T>
T number_at(std::string_view bytes, std::size_t offset) {
    T number;
    std::memcpy(&number, bytes.data() + offset, sizeof number);
    return number;
}

template <class T>
void append_number(std::string& bytes, T number) {
    bytes.append(reinterpret_cast<const char*>(&number), sizeof number);
}

struct WavFormat {
    std::uint16_t encoding = 0;
    std::uint16_t channels = 0;
    std::uint32_t rate = 0;
    std::uint16_t bits = 0;
    std::size_t sample_bytes = 0;
};

struct WavContent {
    WavFormat format;
    std::size_t declared_samples = 0;
    std::string_view data;  ///< May hold fewer than that.

    std::size_t frames() const { return (declared_samples + format.channels - 1) / format.channels; }
};

Result<WavFormat> read_format(std::string_view chunk) {
    if (chunk.size() < 16) return fail("el bloque fmt está incompleto");
    WavFormat format{.encoding = number_at<std::uint16_t>(chunk, 0),
                     .channels = number_at<std::uint16_t>(chunk, 2),
                     .rate = number_at<std::uint32_t>(chunk, 4),
                     .bits = number_at<std::uint16_t>(chunk, 14)};
    if (format.encoding == extensible_format && chunk.size() >= 40)
        format.encoding = number_at<std::uint16_t>(chunk, 24);
    if (format.encoding != integer_format && format.encoding != float_format) return fail("no es PCM");
    if (format.channels == 0) return fail("no tiene canales");

    format.sample_bytes = number_at<std::uint16_t>(chunk, 12) / format.channels;
    if (format.bits == 0 || format.sample_bytes * 8 < format.bits ||
        (format.bits <= 32 && format.sample_bytes > 4)) {
        return fail("el tamaño de sus muestras es incoherente");
    }
    return format;
}

Result<WavContent> read_chunks(std::string_view bytes) {
    if (bytes.size() < 12 || !bytes.starts_with("RIFF") || bytes.substr(8, 4) != "WAVE")
        return fail("falta la cabecera RIFF WAVE");
    std::optional<WavFormat> format;
    for (std::size_t at = 12; at + 8 <= bytes.size();) {
        const std::string_view name = bytes.substr(at, 4);
        const std::size_t size = number_at<std::uint32_t>(bytes, at + 4);
        const std::string_view content = bytes.substr(at + 8, size);
        if (name == "fmt ") format = TRY(read_format(content));
        if (name == "data" && format) return WavContent{*format, size / format->sample_bytes, content};
        at += 8 + size + size % 2;
    }
    return fail(format ? "falta el bloque data" : "falta el bloque fmt");
}

Result<> check_supported(const WavContent& wav) {
    const WavFormat& format = wav.format;
    if (format.rate == 0) return fail("WAV sin canales o sample rate válido");
    if (format.encoding == float_format && format.bits != 32)
        return fail("bits_per_sample float {} no soportado", format.bits);
    if (format.bits != 16 && format.bits != 24 && format.bits != 32) {
        return fail("bits_per_sample {} no soportado (las muestras de 8 bits no se pueden leer)",
                    format.bits);
    }
    if (wav.declared_samples > most_samples || wav.frames() * speech_rate / format.rate > most_samples) {
        return fail("WAV inválido: tiene más de {} muestras", most_samples);
    }
    return {};
}

/// The width is a constant so that the copy is a plain load.
template <std::size_t width>
float integer_sample_at(std::string_view data, std::size_t offset) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, data.data() + offset, width);
    return static_cast<float>(static_cast<std::int32_t>(bits << (32 - 8 * width))) * 0x1p-31F;
}

/// What is declared but missing is silence.
float sample_at(const WavContent& wav, std::size_t index) {
    const std::size_t width = wav.format.sample_bytes;
    const std::size_t offset = index * width;
    if (offset + width > wav.data.size()) return 0;
    if (wav.format.encoding == float_format) return number_at<float>(wav.data, offset);
    if (width == 2) return integer_sample_at<2>(wav.data, offset);
    if (width == 3) return integer_sample_at<3>(wav.data, offset);
    return integer_sample_at<4>(wav.data, offset);
}

float mono_sample_at(const WavContent& wav, std::size_t frame) {
    const std::size_t channels = wav.format.channels;
    float sum = 0;
    for (std::size_t channel = 0; channel < channels; ++channel)
        sum += sample_at(wav, frame * channels + channel);
    return sum / static_cast<float>(channels);
}

/// Asks `input_at` only for the samples that it needs, and for none more than twice.
Sound resample(std::size_t count, std::uint32_t rate, std::uint32_t new_rate,
               std::invocable<std::size_t> auto input_at) {
    const double ratio = static_cast<double>(rate) / new_rate;
    std::vector<float> output(static_cast<std::size_t>(static_cast<double>(count) / ratio));
    std::optional<std::size_t> loaded;
    float left = 0;
    float right = 0;
    for (std::size_t i = 0; i < output.size(); ++i) {
        const double position = static_cast<double>(i) * ratio;
        const std::size_t before = std::min(static_cast<std::size_t>(position), count - 1);
        if (before != loaded) {
            left = input_at(before);
            right = input_at(std::min(before + 1, count - 1));
            loaded = before;
        }
        const auto share = static_cast<float>(position - static_cast<double>(before));
        output[i] = share == 0 ? left : (right - left) * share + left;
    }
    return {std::move(output), new_rate};
}

}  // namespace

std::vector<float> mix_to_mono(std::span<const float> interleaved, std::size_t channels) {
    std::vector<float> mono((interleaved.size() + channels - 1) / channels);
    for (float& sample : mono) {
        const auto frame = interleaved.first(std::min(channels, interleaved.size()));
        sample = std::accumulate(frame.begin(), frame.end(), 0.0F) / static_cast<float>(channels);
        interleaved = interleaved.subspan(frame.size());
    }
    return mono;
}

Sound resample_to(Sound sound, std::uint32_t rate) {
    if (sound.rate == rate) return sound;
    return resample(sound.samples.size(), sound.rate, rate, [&](std::size_t i) { return sound.samples[i]; });
}

Sound resample_to_16k(Sound sound) {
    return resample_to(std::move(sound), speech_rate);
}

std::string encode_wav(const Sound& sound) {
    const auto data_size = static_cast<std::uint32_t>(2 * sound.samples.size());
    std::string wav = "RIFF";
    wav.reserve(44 + data_size);
    append_number(wav, 36 + data_size);
    wav += "WAVEfmt ";
    append_number<std::uint32_t>(wav, 16);
    append_number(wav, integer_format);
    append_number<std::uint16_t>(wav, 1);  // channels
    append_number(wav, sound.rate);
    append_number(wav, 2 * sound.rate);     // bytes per second
    append_number<std::uint16_t>(wav, 2);   // bytes per frame
    append_number<std::uint16_t>(wav, 16);  // bits per sample
    wav += "data";
    append_number(wav, data_size);
    for (const float sample : sound.samples) {
        append_number(
            wav, static_cast<std::int16_t>(std::isnan(sample) ? 0 : std::clamp(sample, -1.0F, 1.0F) * 32767));
    }
    return wav;
}

Result<std::string> decode_wav(std::string_view bytes) {
    const auto wav = read_chunks(bytes);
    if (!wav) return fail("WAV inválido: {}", wav.error());
    TRY(check_supported(*wav));
    return encode_wav(resample(wav->frames(), wav->format.rate, speech_rate,
                               [&](std::size_t i) { return mono_sample_at(*wav, i); }));
}

std::uint64_t duration_ms(const Sound& sound) {
    return sound.rate == 0 ? 0 : std::uint64_t{1000} * sound.samples.size() / sound.rate;
}

}  // namespace orva
