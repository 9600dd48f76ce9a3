#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "net/request.h"

namespace orva {

/// Turns the bytes of one HTTP/1.x request into its head and its body. Does no I/O.
/// Each call takes from the front of `input` what it has used.
class RequestParser {
public:
    RequestParser();
    ~RequestParser();

    /// Starts on a request whose whole head is in `input`. Fails with the status that refuses it: 400 when
    /// it is malformed or names more than one host, 501 when its body has a transfer coding but "chunked".
    /// A target that is a whole URL names the host in place of any "Host" (`Request::authority`).
    Result<void, int> read_head(std::string_view& input, Request& request);

    /// Appends to `body` as much as `input` holds of it. False when its framing is malformed.
    bool read_body(std::string_view& input, std::string& body);

    // These describe the request whose head was read last.
    bool body_complete() const;
    std::optional<std::uint64_t> content_length() const;
    bool keep_alive() const;
    bool is_http_1_1() const;

private:
    class Parser;
    std::unique_ptr<Parser> parser_;
};

}  // namespace orva
