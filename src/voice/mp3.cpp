#include "voice/mp3.h"

#include <memory>

#include <mpg123.h>

namespace orva {
namespace {

using Decoder = std::unique_ptr<mpg123_handle, decltype(&mpg123_delete)>;

Result<Decoder> open_decoder(std::string_view bytes) {
    int status = MPG123_OK;
    Decoder decoder(mpg123_new(nullptr, &status), mpg123_delete);
    if (!decoder) return fail(mpg123_plain_strerror(status));

    mpg123_param(decoder.get(), MPG123_ADD_FLAGS, MPG123_QUIET, 0);
    mpg123_format_none(decoder.get());
    mpg123_format2(decoder.get(), 0, MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
    if (mpg123_open_feed(decoder.get()) != MPG123_OK ||
        mpg123_feed(decoder.get(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()) !=
            MPG123_OK) {
        return fail(mpg123_strerror(decoder.get()));
    }
    return decoder;
}

struct Format {
    std::uint32_t rate = 0;
    std::size_t channels = 0;
};

/// The format of what the decoder gives from now on.
Result<Format> output_format(mpg123_handle* decoder) {
    long rate = 0;
    int channels = 0;
    if (mpg123_getformat(decoder, &rate, &channels, nullptr) != MPG123_OK || rate <= 0 || channels <= 0)
        return fail("no contiene audio MP3");
    return Format{static_cast<std::uint32_t>(rate), static_cast<std::size_t>(channels)};
}

/// A file may change its rate and channels from one frame to the next, as two joined files do: each part is
/// mixed down at its own format and brought to the first part's rate.
Result<Sound> decode(std::string_view bytes) {
    const Decoder decoder = TRY(open_decoder(bytes));
    Format format = TRY(output_format(decoder.get()));
    Sound sound{{}, format.rate};
    std::vector<float> part;  // Interleaved, in `format`.
    const auto end_part = [&] {
        Sound mono = resample_to({mix_to_mono(part, format.channels), format.rate}, sound.rate);
        // Most speech is one part, which is not copied: it may be long.
        if (sound.samples.empty()) {
            sound.samples = std::move(mono.samples);
        } else {
            sound.samples.insert(sound.samples.end(), mono.samples.begin(), mono.samples.end());
        }
        part.clear();
    };

    std::array<std::int16_t, 8192> block{};
    for (int status = MPG123_OK; status == MPG123_OK || status == MPG123_NEW_FORMAT;) {
        std::size_t size = 0;
        status = mpg123_read(decoder.get(), block.data(), sizeof block, &size);
        if (status == MPG123_ERR) return fail(mpg123_strerror(decoder.get()));
        for (const std::int16_t sample : std::span(block).first(size / 2)) part.push_back(sample * 0x1p-15F);
        if (status == MPG123_NEW_FORMAT) {
            end_part();
            format = TRY(output_format(decoder.get()));
        }
    }
    end_part();
    return sound;
}

}  // namespace

Result<Sound> decode_mp3(std::string_view bytes) {
    return decode(bytes).map_error(
        [](const std::string& why) { return "no se pudo decodificar el mp3: " + why; });
}

}  // namespace orva
