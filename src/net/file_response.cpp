#include "net/file_response.h"

#include <algorithm>

#include "async/blocking.h"
#include "net/http_date.h"
#include "platform/files.h"
#include "support/log.h"
#include "support/text.h"

namespace orva {
namespace {

constexpr std::uint64_t chunk_size = 65536;

struct ByteRange {
    std::uint64_t begin = 0;
    std::uint64_t end = 0;
};

/// The part of a file that a "range" header asks for: empty when the file has none of it, and nothing when
/// the header is to be ignored, as it is when malformed or when it lists several ranges.
std::optional<ByteRange> parse_range(std::string_view header, std::uint64_t size) {
    const auto bounds = split_once(strip_prefix(header, "bytes=").value_or(""), "-");
    if (!bounds) return std::nullopt;
    const auto first = parse_integer<std::uint64_t>(bounds->first);
    const auto last = parse_integer<std::uint64_t>(bounds->second);

    if (bounds->first.empty() && last) return ByteRange{size - std::min(*last, size), size};
    if (!first || (!bounds->second.empty() && (!last || *last < *first))) return std::nullopt;
    return ByteRange{std::min(*first, size), last && *last < size ? *last + 1 : size};
}

/// Changes whenever the file does, even twice within the one second that "last-modified" can tell.
std::string entity_tag(const FileInfo& file) {
    const auto modified =
        std::chrono::duration_cast<std::chrono::nanoseconds>(file.modified.time_since_epoch());
    return fmt::format("\"{:x}-{:x}\"", file.size, modified.count());
}

/// Whether an "if-none-match" list names `tag`, compared weakly, as that header is.
bool names_tag(std::string_view list, std::string_view tag) {
    return std::ranges::any_of(split(list, ','), [&](std::string_view each) {
        each = trim(each, " \t");
        return each == "*" || strip_prefix(each, "W/").value_or(each) == tag;
    });
}

/// An "if-range" holds either a tag, compared strongly, or a date.
std::optional<ByteRange> wanted_range(const Headers& headers, const FileInfo& file) {
    const auto version = headers.find("if-range");
    if (version && *version != entity_tag(file) && *version != format_http_date(file.modified)) {
        return std::nullopt;
    }
    return parse_range(headers.find("range").value_or(""), file.size);
}

/// The status that takes the place of the file when a condition of the request does not hold. A tag that
/// the client names outranks a date, which cannot tell two versions of one second apart.
std::optional<int> unmet_condition(const Headers& headers, const FileInfo& file) {
    const auto modified = std::chrono::floor<std::chrono::seconds>(file.modified);
    const auto date_in = [&](std::string_view name) {
        return parse_http_date(headers.find(name).value_or(""));
    };
    if (const auto limit = date_in("if-unmodified-since"); limit && modified > *limit) return 412;
    if (const auto known_tags = headers.find("if-none-match")) {
        return names_tag(*known_tags, entity_tag(file)) ? std::optional(304) : std::nullopt;
    }
    if (const auto known = date_in("if-modified-since"); known && modified <= *known) return 304;
    return std::nullopt;
}

Task<> write_range(BodyWriter& body, std::shared_ptr<const FileReader> file, ByteRange range) {
    while (range.begin < range.end) {
        const auto bytes = co_await blocking([file, range] {
            return file->read_at(range.begin, std::min(chunk_size, range.end - range.begin));
        });
        if (!bytes) log_error("[http] cannot read a served file: {}", bytes.error());
        if (!bytes || bytes->empty()) co_return;  // The body falls short, which cuts the connection.
        co_await body.write(*bytes);
        range.begin += bytes->size();
    }
}

}  // namespace

Response file_response(const Path& path, std::string_view content_type, const Headers& request_headers) {
    auto reader = FileReader::open(path);
    if (!reader) return empty_response(404);
    const auto file = reader->info();
    if (!file || file->kind != FileKind::File) return empty_response(404);

    if (const auto status = unmet_condition(request_headers, *file)) {
        Response refusal = empty_response(*status);
        if (*status == 304) refusal.headers.add("etag", entity_tag(*file));
        return refusal;
    }
    const std::optional<ByteRange> part = wanted_range(request_headers, *file);
    if (part && part->begin == part->end) {
        return {.status = 416, .headers = {{"content-range", fmt::format("bytes */{}", file->size)}}};
    }

    const ByteRange range = part.value_or(ByteRange{0, file->size});
    Response response = streamed_response(std::string(content_type), write_range,
                                          std::make_shared<const FileReader>(*std::move(reader)), range);
    response.stream_length = range.end - range.begin;
    response.headers.add("accept-ranges", "bytes");
    response.headers.add("last-modified", format_http_date(file->modified));
    response.headers.add("etag", entity_tag(*file));
    if (part) {
        response.status = 206;
        response.headers.add("content-range",
                             fmt::format("bytes {}-{}/{}", range.begin, range.end - 1, file->size));
    }
    return response;
}

}  // namespace orva
