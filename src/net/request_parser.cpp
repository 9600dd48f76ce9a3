#include "net/request_parser.h"

#include <algorithm>
#include <limits>
#include <ostream>  // Beast 1.81 uses it without including it.

#include <boost/beast/http/basic_parser.hpp>

#include "support/text.h"

namespace orva {
namespace {

namespace http = boost::beast::http;
using Error = boost::beast::error_code;
using View = boost::beast::string_view;

/// What a target names: its path and query as sent ("/path?query"), those of a whole URL as sent to a proxy
/// ("http://host/path?query") with its authority, or the "*" that asks about the server itself; none for any
/// other target.
struct Target {
    std::string_view authority;
    std::string_view path_and_query;
};

/// Whether the authority of a whole URL is a host, with any port, and no more: HTTP has no URL with an empty
/// host, and a user before an "@" would leave two readings of which host it is.
bool is_host_alone(std::string_view authority) {
    return !authority.empty() && !authority.starts_with(':') && authority.find('@') == std::string_view::npos;
}

std::optional<Target> split_target(std::string_view target, Method method) {
    if (target.starts_with('/') || (target == "*" && method == Method::Options)) return Target{{}, target};
    for (const std::string_view scheme : {"http://", "https://"}) {
        if (!equals_ignoring_ascii_case(first_bytes(target, scheme.size()), scheme)) continue;
        const std::string_view rest = target.substr(scheme.size());
        const std::size_t authority = std::min(rest.find_first_of("/?"), rest.size());
        if (!is_host_alone(rest.substr(0, authority))) return std::nullopt;
        return Target{rest.substr(0, authority), rest.substr(authority)};
    }
    return std::nullopt;
}

bool set_target(Request& request, std::string_view target) {
    const auto named = split_target(target.substr(0, target.find('#')), request.method);
    if (!named) return false;
    const std::size_t mark = named->path_and_query.find('?');
    request.path = named->path_and_query.substr(0, mark);
    if (request.path.empty()) request.path = "/";
    if (mark != std::string_view::npos) request.query = named->path_and_query.substr(mark + 1);
    request.target_authority = named->authority;
    return true;
}

/// Whether the codings, in all the fields that name them, are "chunked" alone: with any other there is no
/// telling what the body holds, nor where it ends and the next request begins.
bool is_chunked_alone(const Headers& headers) {
    int codings = 0;
    bool chunked = false;
    for (const auto& [name, value] : headers) {
        if (!equals_ignoring_ascii_case(name, "transfer-encoding")) continue;
        for (const std::string_view coding : split(value, ',')) {
            if (trim(coding).empty()) continue;
            ++codings;
            chunked = equals_ignoring_ascii_case(trim(coding), "chunked");
        }
    }
    return codings == 1 && chunked;
}

int count_fields(const Headers& headers, std::string_view name) {
    return static_cast<int>(std::ranges::count_if(
        headers, [&](const Header& header) { return equals_ignoring_ascii_case(header.name, name); }));
}

}  // namespace

class RequestParser::Parser final : public http::basic_parser<true> {
public:
    Parser() {
        // The connection holds both to its own limits.
        header_limit(std::numeric_limits<std::uint32_t>::max());
        body_limit(std::numeric_limits<std::uint64_t>::max());
    }

    Error consume(std::string_view& input) {
        Error error;
        input.remove_prefix(put(boost::asio::const_buffer(input.data(), input.size()), error));
        return error;
    }

    Request* request = nullptr;
    std::string* body = nullptr;
    int version = 0;

private:
    void on_request_impl(http::verb, View method, View target, int http_version, Error& error) override {
        request->method = orva::parse_method(method);
        if (!set_target(*request, target)) error = http::error::bad_target;
        version = http_version;
    }

    void on_field_impl(http::field, View name, View value, Error&) override {
        // A trailer comes after the middleware has looked, and must not pass for a header.
        if (!body) request->headers.add(name, value);
    }

    std::size_t on_body_impl(View bytes, Error&) override {
        body->append(bytes.data(), bytes.size());
        return bytes.size();
    }

    std::size_t on_chunk_body_impl(std::uint64_t, View bytes, Error& error) override {
        return on_body_impl(bytes, error);
    }

    void on_response_impl(int, View, int, Error&) override {}
    void on_header_impl(Error&) override {}
    void on_body_init_impl(const boost::optional<std::uint64_t>&, Error&) override {}
    void on_chunk_header_impl(std::uint64_t, View, Error&) override {}
    void on_finish_impl(Error&) override {}
};

RequestParser::RequestParser() = default;
RequestParser::~RequestParser() = default;

Result<void, int> RequestParser::read_head(std::string_view& input, Request& request) {
    parser_ = std::make_unique<Parser>();
    parser_->request = &request;
    if (parser_->consume(input) || !parser_->is_header_done()) return fail(400);
    // Whoever judges a request by its host must know which host it names.
    if (count_fields(request.headers, "host") > 1) return fail(400);
    if (request.headers.contains("transfer-encoding") && !is_chunked_alone(request.headers)) return fail(501);
    return {};
}

bool RequestParser::read_body(std::string_view& input, std::string& body) {
    parser_->body = &body;
    while (!input.empty() && !parser_->is_done()) {
        if (const Error error = parser_->consume(input)) return error == http::error::need_more;
    }
    return true;
}

bool RequestParser::body_complete() const {
    return parser_->is_done();
}

std::optional<std::uint64_t> RequestParser::content_length() const {
    const auto length = parser_->content_length();
    return length ? std::optional(*length) : std::nullopt;
}

bool RequestParser::keep_alive() const {
    return parser_->keep_alive();
}

bool RequestParser::is_http_1_1() const {
    return parser_->version >= 11;
}

}  // namespace orva
