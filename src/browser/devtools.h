#pragma once

// A client of the Chrome DevTools Protocol. Belongs to the event loop.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "async/channel.h"
#include "async/spawn.h"
#include "net/message_pipe.h"
#include "support/json.h"

namespace orva {

class DevTools {
public:
    using EventListener = std::function<void(const Json& event)>;

    /// `on_event` gets every message that answers no call, until this object is destroyed, which closes
    /// the connection.
    DevTools(MessagePipe connection, EventListener on_event, Duration call_limit = 30s);
    ~DevTools();
    DevTools(const DevTools&) = delete;
    DevTools& operator=(const DevTools&) = delete;

    /// The command's "result". Fails with the browser's message, at the time limit, and when the connection
    /// is lost. Calls may overlap; cancelling one disturbs no other. `session` names an attached target.
    Task<Result<Json>> call(std::string method, Json parameters = Json::object(), std::string session = {});

    /// Sends a command whose outcome does not matter.
    void post(std::string_view method, Json parameters, const std::string& session = {});

    /// Ends at once, failing with `reason`, the calls to `session` that still wait for their answers.
    void fail_calls(const std::string& session, std::string_view reason);

    bool connected() const { return !reader_.ready(); }
    Notifier& disconnected() const { return reader_.notifier(); }

private:
    bool send(std::uint64_t id, std::string_view method, Json parameters, const std::string& session);
    Task<> read_messages(MessagePipe connection);
    void dispatch(Json message);

    MessagePipe connection_;
    EventListener on_event_;
    Duration call_limit_;
    std::uint64_t last_id_ = 0;
    struct Unanswered {
        OneShot<Json> reply;
        std::string session;
    };

    std::map<std::uint64_t, Unanswered> unanswered_;
    Sender<std::string> outgoing_;
    TaskHandle writer_;
    TaskHandle reader_;
};

}  // namespace orva
