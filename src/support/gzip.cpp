/*
 * Compresses and decompresses whole strings through zlib, in both cases by calling `pump` until
 * zlib reports the end of a stream or a fault. `pump` eats the front of the input view and appends
 * to the output string, so these two carry the progress between rounds, while the `z_stream`
 * carries zlib's own state. Compression throws on failure; decompression returns a `GzipError`.
 */
#include "support/gzip.h"

#include <algorithm>
#include <stdexcept>

#define ZLIB_CONST
#include <zlib.h>

#include "support/scope_exit.h"

namespace orva {
namespace {

constexpr int gzip_window_bits = MAX_WBITS + 16;
constexpr int compression_level = 6;
constexpr int default_memory_level = 8;
constexpr int unknown_system = 255;
constexpr std::size_t chunk_size = std::size_t{256} * 1024;

/// Lets `process` turn one chunk of `input` into one of `output`, as zlib counts in 32 bits.
int pump(z_stream& stream, int (*process)(z_streamp, int), int last_flush, std::string_view& input,
         std::string& output) {
    const std::size_t offered = std::min(input.size(), chunk_size);
    const std::size_t filled = output.size();
    output.resize(filled + chunk_size);
    // Set anew each round, because `resize` may have moved the output.
    stream.next_in = reinterpret_cast<const Bytef*>(input.data());
    stream.avail_in = static_cast<uInt>(offered);
    stream.next_out = reinterpret_cast<Bytef*>(output.data() + filled);
    stream.avail_out = static_cast<uInt>(chunk_size);

    // The last flush is passed only when all the remaining input is on offer. If zlib takes each
    // chunk whole, 600 KiB go in as 256, 256 and 88 KiB, and just the third carries `Z_FINISH`.
    const int status = process(&stream, offered == input.size() ? last_flush : Z_NO_FLUSH);
    input.remove_prefix(offered - stream.avail_in);
    output.resize(output.size() - stream.avail_out);
    return status;
}

}  // namespace

std::string gzip_compress(std::string_view bytes) {
    z_stream stream{};
    if (deflateInit2(&stream, compression_level, Z_DEFLATED, gzip_window_bits, default_memory_level,
                     Z_DEFAULT_STRATEGY) != Z_OK) {
        throw std::runtime_error("gzip compression could not start");
    }
    const ScopeExit release([&] { deflateEnd(&stream); });
    // zlib keeps a pointer to the header, so it must live until the loop has written it out.
    gz_header header{.os = unknown_system};
    deflateSetHeader(&stream, &header);

    std::string compressed;
    int status = Z_OK;
    while (status == Z_OK) status = pump(stream, deflate, Z_FINISH, bytes, compressed);
    if (status != Z_STREAM_END) throw std::runtime_error("gzip compression failed");
    return compressed;
}

Result<std::string, GzipError> gzip_decompress(std::string_view compressed, std::size_t max_size) {
    z_stream stream{};
    if (inflateInit2(&stream, gzip_window_bits) != Z_OK)
        return fail(GzipError{"gzip decompression could not start"});
    const ScopeExit release([&] { inflateEnd(&stream); });

    std::string bytes;
    while (true) {
        const int status = pump(stream, inflate, Z_NO_FLUSH, compressed, bytes);
        // Checked before the status, so that a stream ending beyond the limit fails too. The limit
        // covers all members together, and `bytes` passes it by at most one chunk.
        if (bytes.size() > max_size) {
            return fail(GzipError{.message = fmt::format("decompressed data exceeds {} bytes", max_size),
                                  .too_large = true});
        }
        if (status == Z_STREAM_END) {
            if (compressed.empty()) return bytes;
            inflateReset(&stream);  // A gzip file may hold several members.
        } else if (status == Z_BUF_ERROR) {
            // There was room for output but no progress, so the input ran out before the stream
            // ended. Empty input ends here too.
            return fail(GzipError{"unexpected end of gzip data"});
        } else if (status != Z_OK) {
            return fail(
                GzipError{fmt::format("invalid gzip data: {}", stream.msg ? stream.msg : zError(status))});
        }
    }
}

}  // namespace orva
