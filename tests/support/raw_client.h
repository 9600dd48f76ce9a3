#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "async/task.h"
#include "net/http.h"

namespace orva::test {

struct RawReply {
    int status = 0;
    Headers headers;
    std::string body;

    /// Empty when there is no such header.
    std::string header(std::string_view name) const { return std::string(headers.find(name).value_or("")); }
};

/// A loopback connection that sends exactly the bytes it is given, and reads only when asked: for requests
/// that a real client would mend or refuse, and for clients that stall or leave. Its failures throw.
class RawClient {
public:
    static Task<RawClient> connect(std::uint16_t port);

    RawClient(RawClient&&) noexcept;
    RawClient& operator=(RawClient&&) noexcept;
    ~RawClient();

    Task<> send(std::string bytes);

    /// The bytes up to and including `end`.
    Task<std::string> read_through(std::string end);

    /// All that comes until the server closes or resets the connection.
    Task<std::string> read_to_end();

    /// A reply's status line and headers.
    Task<RawReply> read_head();

    /// A reply with as much of a body as its "content-length" announces.
    Task<RawReply> read_reply();

    void close();
    /// Closes abruptly, as a crashed client does.
    void reset();

private:
    struct State;
    explicit RawClient(std::unique_ptr<State> state);

    std::unique_ptr<State> state_;
};

/// The bytes of a request such as "GET /path". A body adds its "content-length".
std::string request_bytes(std::string_view method_and_target, const Headers& headers = {},
                          std::string_view body = {});

/// Sends `request` on a connection of its own, and reads the reply.
Task<RawReply> raw_exchange(std::uint16_t port, std::string request);

}  // namespace orva::test
