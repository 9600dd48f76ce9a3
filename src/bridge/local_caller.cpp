#include "bridge/local_caller.h"

#include <cstdint>

#include "browser/origins.h"
#include "support/text.h"

namespace orva {
namespace {

/// The host of "host", "host:80" or "[::1]:80", in lower case and without brackets.
std::string host_of(std::string_view authority) {
    const std::size_t colon = authority.rfind(':');
    if (colon != std::string_view::npos && parse_integer<std::uint16_t>(authority.substr(colon + 1))) {
        authority = authority.substr(0, colon);
    }
    return to_ascii_lower(trim(authority, "[]"));
}

// Any other name may be that of a site which has pointed its DNS at this machine.
bool is_direct_name(const std::string& host) {
    return host == "localhost" || is_ip_address(host);
}

bool is_direct_host(std::string_view authority) {
    return is_direct_name(host_of(authority));
}

// Any other page on this machine, whatever its port, is some other program's, and may be anybody's.
bool is_same_origin(std::string_view origin, std::string_view authority) {
    const auto own = strip_prefix(origin, "http://");
    return own && to_ascii_lower(*own) == to_ascii_lower(authority);
}

bool has_origin_of_another_site(const Request& request) {
    const auto origin = request.headers.find("origin");
    if (!origin || is_front_end_origin(*origin)) return false;
    const std::string_view authority = request.authority();
    return !(is_direct_host(authority) && is_same_origin(*origin, authority));
}

bool is_named_host(std::string_view authority) {
    const std::string host = host_of(authority);
    return !host.empty() && !is_direct_name(host);
}

}  // namespace

bool shows_owner_token(const Credentials& credentials, const Request& request) {
    const auto bearer = bearer_token(request.headers);
    return bearer && credentials.recognise(*bearer).token == TokenClass::Api;
}

bool is_local_caller(const Request& request) {
    return request.peer.is_loopback() && is_direct_host(request.authority()) &&
           !has_origin_of_another_site(request);
}

bool is_page_of_another_site(const Request& request, const Credentials& credentials) {
    if (request.headers.contains("origin")) return has_origin_of_another_site(request);
    return (request.from_this_machine || !credentials.auth_token) && is_named_host(request.authority());
}

}  // namespace orva
