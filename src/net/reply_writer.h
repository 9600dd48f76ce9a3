#pragma once

// The sending half of an HTTP connection: the head, the framing and a streamed body, in the form that the
// request allows. For `serve_http_connection`; loop thread only.

#include "net/client_link.h"
#include "net/response.h"

namespace orva {

/// What a request allows of the form of its reply.
struct ReplyTerms {
    bool head_only = false;
    bool http_1_1 = true;
    bool keep_alive = false;
};

/// Writes `response`, a streamed body included. True when the connection can carry another request.
Task<bool> write_reply(ClientLink& link, Response response, ReplyTerms terms);

}  // namespace orva
