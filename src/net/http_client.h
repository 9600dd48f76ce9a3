#pragma once

// The HTTP client. Call it from an event loop, and use a response only on the loop that asked for it.
// Each loop gets one transfer thread and one pool of connections, both made by its first request.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "async/task.h"
#include "net/http.h"
#include "support/result.h"

namespace orva {

struct ClientRequest {
    Method method = Method::Get;
    /// Absolute, with the scheme http or https. Blanks and non-ASCII bytes are percent-encoded.
    std::string url;
    Headers headers = {};
    std::string body = {};
    /// For the whole exchange, from connecting to the last byte of the response's body.
    std::optional<Duration> timeout = {};
    /// For a wait during which no byte moves in either direction.
    std::optional<Duration> stall_timeout = {};
    /// Up to ten. "Authorization" and "Cookie" do not follow to another host, port or scheme.
    bool follow_redirects = true;
    /// Whether "http_proxy", "https_proxy", "all_proxy" and "no_proxy" apply, or else the system's settings.
    bool use_proxy = true;
};

struct ClientError {
    enum class Kind {
        Timeout,   ///< Either of the request's limits.
        Connect,   ///< Name resolution, the connection or the TLS handshake.
        TooLarge,  ///< The body is longer than the reader allows.
        Other,
    };

    Kind kind = Kind::Other;
    std::string message;
};

template <class T>
using ClientResult = Result<T, ClientError>;

class Transfer;

/// A response whose head has arrived. The body is received only a little ahead of its one reader, and
/// destroying the response abandons the rest.
class ClientResponse {
public:
    explicit ClientResponse(std::shared_ptr<Transfer> transfer);

    int status() const;
    bool is_success() const { return status() >= 200 && status() <= 299; }
    const Headers& headers() const;

    /// The length that the server announced, if it did.
    std::optional<std::uint64_t> content_length() const;

    /// The bytes that have arrived since the last read, waiting for at least one; empty at the end of the
    /// body. A failure is reported after all the bytes that preceded it.
    Task<ClientResult<std::string>> read_some();

    /// The rest of the body; fails with `TooLarge` when that is more than `limit` bytes.
    Task<ClientResult<std::string>> read_all(std::size_t limit);

    /// The rest of the body, cut at `limit` bytes. Nothing can be read afterwards.
    Task<ClientResult<std::string>> read_up_to(std::size_t limit);

    /// `read_all`, decoded to UTF-8 as `decode_body` does.
    Task<ClientResult<std::string>> read_text(std::size_t limit);

private:
    std::shared_ptr<Transfer> transfer_;
};

/// Sends the request and waits for the head of the final response, whatever its status. A malformed URL or
/// header fails before anything is sent. Cancelling the wait closes the connection.
Task<ClientResult<ClientResponse>> send_request(ClientRequest request);

/// "404 Not Found", or "599 <unknown status code>".
std::string describe_status(int status);

}  // namespace orva

template <>
struct fmt::formatter<orva::ClientError> : formatter<string_view> {
    auto format(const orva::ClientError& error, format_context& context) const {
        return formatter<string_view>::format(error.message, context);
    }
};
