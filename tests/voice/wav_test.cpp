/*
 * Builds WAV files byte by byte and checks what encode_wav and decode_wav make of sound. wav_of
 * turns a Header and raw sample data into a file, and normalised decodes it and returns the
 * resulting 16-bit samples. The expected numbers pin down scaling, channel mixing and resampling,
 * and the last test pins down the refusals.
 */
#include "voice/wav.h"

#include <cstring>

#include "tests/support/async_test.h"
#include "voice/mp3.h"

namespace orva {
namespace {

using test::must;
using testing::ElementsAre;
using testing::StartsWith;

// Each number contributes as many bytes as its type has, in the machine's byte order, so 1U gives
// four bytes and a uint16_t two.
template <class... Numbers>
std::string bytes_of(Numbers... numbers) {
    return (std::string(reinterpret_cast<const char*>(&numbers), sizeof numbers) + ... + std::string());
}

struct Header {
    std::uint16_t encoding = 1;
    std::uint16_t channels = 1;
    std::uint32_t rate = 16000;
    std::uint16_t bits = 16;
    std::optional<std::uint32_t> declared_size = {};
};

/// With a chunk of odd length before the format, as tagged files have.
std::string wav_of(const Header& header, const std::string& data) {
    const auto frame = static_cast<std::uint16_t>(header.channels * header.bits / 8);
    // The LIST chunk holds one byte, x, and _ is the padding that brings the next chunk to an even
    // offset.
    return "RIFF????WAVELIST" + bytes_of(1U) + "x_fmt " +
           bytes_of(16U, header.encoding, header.channels, header.rate, header.rate * frame, frame,
                    header.bits) +
           "data" + bytes_of(header.declared_size.value_or(static_cast<std::uint32_t>(data.size()))) + data;
}

std::vector<std::int16_t> normalised(const Header& header, const std::string& data) {
    const std::string wav = must(decode_wav(wav_of(header, data)));
    std::vector<std::int16_t> samples((wav.size() - 44) / 2);
    std::memcpy(samples.data(), wav.data() + 44, wav.size() - 44);
    return samples;
}

TEST(Wav, IsWrittenWithTheCanonicalHeader) {
    using Short = std::uint16_t;
    // Values beyond 1 are clamped and NaN becomes silence. Three 2-byte samples make 6 bytes of
    // data, and 36 + 6 gives the RIFF size of 42.
    const Sound sound{{-1, 2, std::nanf("")}, 24000};
    EXPECT_EQ(encode_wav(sound), "RIFF" + bytes_of(42U) + "WAVEfmt " +
                                     bytes_of(16U, Short{1}, Short{1}, 24000U, 48000U, Short{2}, Short{16}) +
                                     "data" + bytes_of(6U, std::int16_t{-32767}, Short{32767}, Short{0}));
}

TEST(Wav, EveryWidthComesOutAsOneChannelOfSixteenKilohertz) {
    using S = std::int16_t;
    // The results match dividing by 32768, multiplying by 32767 and cutting toward zero: 100 gives
    // 99.997, so 99.
    EXPECT_THAT(normalised({}, bytes_of(S{0}, S{100}, S{32767}, S{-32768})),
                ElementsAre(0, 99, 32766, -32767));
    EXPECT_THAT(normalised({.bits = 24}, std::string("\0\0\x40\0\0\xC0", 6)), ElementsAre(16383, -16383));
    EXPECT_THAT(normalised({.bits = 32}, bytes_of(-(1 << 30))), ElementsAre(-16383));
    // Channels are averaged: (0.5 - 0.5) / 2 is 0 and (1 + 0) / 2 is 0.5, which becomes 16383.
    EXPECT_THAT(normalised({.encoding = 3, .channels = 2, .bits = 32}, bytes_of(0.5F, -0.5F, 1.0F, 0.0F)),
                ElementsAre(0, 16383));

    // Going down from 48 kHz picks every third sample. Going up from 8 kHz interpolates and
    // repeats the last: 0, 50, 100, 100 before scaling.
    EXPECT_THAT(normalised({.rate = 48000}, bytes_of(S{10}, S{0}, S{0}, S{20}, S{0}, S{0})),
                ElementsAre(9, 19));
    EXPECT_THAT(normalised({.rate = 8000}, bytes_of(S{0}, S{100})), ElementsAre(0, 49, 99, 99));
    // Six bytes are declared but two exist; the missing samples read as zero.
    EXPECT_THAT(normalised({.declared_size = 6}, bytes_of(S{100})), ElementsAre(99, 0, 0));
}

TEST(Wav, WhatCannotBeReadOrWouldExhaustMemoryIsRefused) {
    // 35 bytes end inside the format chunk's rate. At rate 1, 2000 samples would grow to 32
    // million at 16 kHz.
    const std::pair<std::string, std::string_view> cases[] = {
        {"not a WAV at all", "WAV inválido: "},
        {wav_of({}, "").substr(0, 35), "WAV inválido: "},
        {wav_of({.channels = 0}, ""), "WAV inválido: "},
        {wav_of({.declared_size = 4'000'000'000}, ""), "WAV inválido: "},
        {wav_of({.rate = 1}, std::string(4000, '\0')), "WAV inválido: "},
        {wav_of({.rate = 0}, ""), "WAV sin canales o sample rate válido"},
        {wav_of({.bits = 8}, "a"), "bits_per_sample 8 no soportado ("},
        {wav_of({.encoding = 3, .bits = 64}, ""), "bits_per_sample float 64 no soportado"},
    };
    for (const auto& [bytes, fault] : cases) EXPECT_THAT(decode_wav(bytes).error(), StartsWith(fault));
    EXPECT_THAT(decode_mp3(std::string(5000, 'x')).error(), StartsWith("no se pudo decodificar el mp3: "));
}

}  // namespace
}  // namespace orva
