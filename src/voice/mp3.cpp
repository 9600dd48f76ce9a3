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

Result<Sound> decode(std::string_view bytes) {
    const Decoder decoder = TRY(open_decoder(bytes));
    long rate = 0;
    int channels = 0;
    if (mpg123_getformat(decoder.get(), &rate, &channels, nullptr) != MPG123_OK)
        return fail("no contiene audio MP3");

    std::vector<float> interleaved;
    std::array<std::int16_t, 8192> block{};
    for (int status = MPG123_OK; status == MPG123_OK || status == MPG123_NEW_FORMAT;) {
        std::size_t size = 0;
        status = mpg123_read(decoder.get(), block.data(), sizeof block, &size);
        if (status == MPG123_ERR) return fail(mpg123_strerror(decoder.get()));
        for (const std::int16_t sample : std::span(block).first(size / 2))
            interleaved.push_back(sample * 0x1p-15F);
    }
    return Sound{mix_to_mono(interleaved, static_cast<std::size_t>(channels)),
                 static_cast<std::uint32_t>(rate)};
}

}  // namespace

Result<Sound> decode_mp3(std::string_view bytes) {
    return decode(bytes).map_error(
        [](const std::string& why) { return "no se pudo decodificar el mp3: " + why; });
}

}  // namespace orva
