#pragma once

// The HTTP client for code that is not a coroutine. It has a thread and a loop of its own, and its calls
// block whichever thread makes them. No wait lasts more than a minute.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "net/http_client.h"
#include "support/json.h"

namespace orva::test {

struct Reply {
    int status = 0;
    Headers headers;
    std::string body;
    Json json;  ///< Null when the body is not JSON.

    /// Empty when there is no such header.
    std::string header(std::string_view name) const { return std::string(headers.find(name).value_or("")); }
};

struct StreamEvent {
    std::string name;  ///< Empty when the event has none.
    std::string data;
    Json json;  ///< Null when the data are not JSON.
};

class ClientThread;

/// A reply read as server-sent events; comments are skipped. A stream that breaks or stays silent throws.
/// Destroying the reader closes the connection.
class EventReader {
public:
    int status() const { return head_.status; }
    std::string header(std::string_view name) const { return head_.header(name); }

    /// Nothing at the end of the stream.
    std::optional<StreamEvent> next();

    /// Skips to the first event that is `wanted`. Throws when the stream ends first.
    StreamEvent next_where(const std::function<bool(const StreamEvent&)>& wanted);

    /// `next_where` the data hold `text`.
    StreamEvent next_containing(std::string_view text);

    /// All events until the stream ends.
    std::vector<StreamEvent> rest();

    /// Leaves, as a client does that closes its window.
    void close() { response_.reset(); }

private:
    friend class BlockingClient;
    EventReader() = default;

    std::optional<std::string> next_block();

    std::shared_ptr<ClientThread> thread_;
    std::shared_ptr<ClientResponse> response_;
    Reply head_;
    std::string unread_;
};

class BlockingClient {
public:
    BlockingClient();

    /// The whole reply, whatever its status.
    ClientResult<Reply> try_send(ClientRequest request) const;

    /// Waits for the reply's head, and throws when none comes.
    EventReader open_events(ClientRequest request) const;

private:
    std::shared_ptr<ClientThread> thread_;
};

}  // namespace orva::test
