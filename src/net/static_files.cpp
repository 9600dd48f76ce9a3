/*
 * Serves a folder of web pages through two GET routes that share one responder. For each request
 * `serve_file` decodes the captured path and, as blocking work, picks a file and builds the reply
 * from it. A path that is refused or finds no file falls back to the root's "index.html". The
 * headers against framing are added last, whatever reply came out.
 */
#include "net/static_files.h"

#include <algorithm>

#include "async/blocking.h"
#include "net/file_response.h"
#include "platform/files.h"
#include "support/encoding.h"
#include "support/text.h"
#include "support/utf8.h"

namespace orva {
namespace {

constexpr std::pair<std::string_view, std::string_view> content_types[] = {
    {"html", "text/html"},        {"htm", "text/html"},
    {"css", "text/css"},          {"js", "text/javascript"},
    {"mjs", "text/javascript"},   {"json", "application/json"},
    {"map", "application/json"},  {"webmanifest", "application/manifest+json"},
    {"wasm", "application/wasm"}, {"txt", "text/plain"},
    {"md", "text/markdown"},      {"csv", "text/csv"},
    {"xml", "text/xml"},          {"pdf", "application/pdf"},
    {"zip", "application/zip"},   {"apk", "application/vnd.android.package-archive"},
    {"svg", "image/svg+xml"},     {"png", "image/png"},
    {"jpg", "image/jpeg"},        {"jpeg", "image/jpeg"},
    {"gif", "image/gif"},         {"webp", "image/webp"},
    {"avif", "image/avif"},       {"ico", "image/x-icon"},
    {"woff", "font/woff"},        {"woff2", "font/woff2"},
    {"ttf", "font/ttf"},          {"otf", "font/otf"},
    {"mp3", "audio/mpeg"},        {"wav", "audio/wav"},
    {"ogg", "audio/ogg"},         {"mp4", "video/mp4"},
    {"webm", "video/webm"},
};

/// Judged by the rules of every system at once: backslashes, drives and streams are refused everywhere,
/// and so is any segment of dots and blanks that Windows could trim down to "..".
bool stays_below_root(std::string_view relative) {
    using namespace std::string_view_literals;
    // Refuses "..", "..." and ".. ." but lets "..notes" pass, as trimming leaves "notes". A single
    // "." passes too, since it stays in the same folder.
    const auto leads_up = [](std::string_view segment) {
        return segment.starts_with("..") && trim(segment, ". ").empty();
    };
    // The `sv` suffix keeps the zero byte in the set of refused characters; as a plain C string
    // the set would end before it.
    return is_valid_utf8(relative) && !relative.starts_with('/') &&
           relative.find_first_of("\\:\0"sv) == std::string_view::npos &&
           std::ranges::none_of(split(relative, '/'), leads_up);
}

/// Blocks.
Path file_to_serve(const Path& root, std::string_view relative) {
    // An empty `relative` passes the check and names the root itself, so it ends at the root's
    // "index.html". A folder without an "index.html" goes on to the fallback.
    if (stays_below_root(relative)) {
        Path path = root / to_path(relative);
        if (is_folder(path)) path /= "index.html";
        if (is_file(path)) return path;
    }
    return root / "index.html";
}

Task<Response> serve_file(Path root, const Request& request) {
    // Decoding comes before the path check, so "%2e%2e" is judged as "..". The work holds its own
    // copies and needs nothing of `request` while it runs.
    Response response = co_await blocking(
        [root, relative = percent_decode(request.path_parameter), headers = request.headers] {
            const Path path = file_to_serve(root, relative);
            return file_response(path, content_type_for(to_utf8(path.filename())), headers);
        });
    refuse_framing_by_other_sites(response);
    co_return response;
}

}  // namespace

std::string content_type_for(std::string_view file_name) {
    for (const auto& [known, type] : content_types) {
        // The first match wins, and case does not matter: "PAGE.HTML" gets "text/html;
        // charset=utf-8".
        if (!equals_ignoring_ascii_case(extension_of(file_name), known)) continue;
        // Without a charset a browser reads text in the encoding of its locale.
        return type.starts_with("text/") ? fmt::format("{}; charset=utf-8", type) : std::string(type);
    }
    return "application/octet-stream";
}

void refuse_framing_by_other_sites(Response& response) {
    response.headers.set("content-security-policy", "frame-ancestors 'self'");
    // For browsers that do not know "frame-ancestors"; the two must state the same rule.
    response.headers.set("x-frame-options", "SAMEORIGIN");
}

void mount_static_files(Router& router, std::string_view prefix, Path root) {
    const Responder responder = std::bind_front(serve_file, std::move(root));
    // The route below does not match the bare prefix: for "/ui" the router's search ends at that
    // node before it looks at a remainder. `prefix` must start with "/" and hold no "{", or
    // `Router::add` throws.
    router.add(Method::Get, prefix, responder);
    // The doubled braces are `fmt`'s escape: "/ui" gives "/ui/{*path}".
    router.add(Method::Get, fmt::format("{}/{{*path}}", prefix), responder);
}

}  // namespace orva
