#pragma once

// What a handler and the middleware are given. Loop thread only: a request belongs to its connection.

#include <any>
#include <cstddef>
#include <string>

#include "async/task.h"
#include "net/http.h"
#include "net/socket_address.h"
#include "support/result.h"

namespace orva {

inline constexpr std::size_t default_body_limit = 2 * 1024 * 1024;

/// Why a request does not reach its handler. It is answered as plain text.
struct Refusal {
    int status = 400;
    std::string text;
};

/// Where the body of a request comes from.
class BodySource {
public:
    virtual Task<Result<std::string, Refusal>> read_body(std::size_t limit) = 0;

protected:
    ~BodySource() = default;
};

/// A request whose head has arrived. It lives until its handler and the middleware have returned, which is
/// before a streamed reply is written.
struct Request {
    Method method = Method::Get;
    /// Whether the peer is this machine: it came from loopback or from any other of this machine's
    /// addresses, whichever it reached.
    bool from_this_machine = false;
    std::string path;   ///< As sent: not decoded, and with any ".." or "//" in place.
    std::string query;  ///< As sent, without the "?".
    /// That of a target that is a whole URL, such as "host:7779" of "http://host:7779/path"; else empty.
    std::string target_authority;
    Headers headers;
    SocketAddress peer;

    /// What a middleware has learnt for the handler, such as who is calling.
    std::any attachment;

    /// Set by the router: what the route's parameter matched, not yet decoded, and the route's limit.
    std::string path_parameter;
    std::size_t body_limit = default_body_limit;

    BodySource* body_source = nullptr;  ///< Without one, the body is empty.

    /// The host, and any port, that the request is for, as sent: `target_authority`, which stands for the
    /// "Host" header then, else that header. Empty without either.
    std::string_view authority() const;

    /// Reads the whole body, which stays unread until then. To be called once.
    Task<Result<std::string, Refusal>> read_body() const;
};

}  // namespace orva
