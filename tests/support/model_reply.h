#pragma once

// What a `ModelServer` answers to one request:
//
//     says("Hola")
//     calls("read", {{"path", "a.txt"}}).call("bash", {{"command", "ls"}})
//     ModelReply().think("Hmm").say("Ho").hold().say("la").usage(10, 2)
//     says("Ho").cut()
//     refuses(503)
//     says("Hola").whole()

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "async/task.h"
#include "support/json.h"

namespace orva::test {

/// Steps that are played in order. A request for a stream gets an event for each, then a finish reason and
/// "[DONE]"; any other request gets their sum as one document.
class ModelReply {
public:
    /// One token, `times` times.
    ModelReply& say(const std::string& text, std::size_t times = 1);
    ModelReply& think(const std::string& text);
    /// Without an `id`, the reply's calls are "call_1", "call_2" and so on.
    ModelReply& call(const std::string& name, const Json& arguments = Json::object(), std::string id = {});
    ModelReply& usage(std::uint32_t prompt_tokens, std::uint32_t completion_tokens);
    /// Bytes as they are. A reply that holds some gets no ending of its own.
    ModelReply& raw(std::string bytes);

    /// Stalls until `ModelServer::release`. As the first step, it holds back the response's head too.
    ModelReply& hold();
    /// Breaks the connection.
    ModelReply& cut();
    /// Sends one step every `interval`.
    ModelReply& paced(Duration interval);
    ModelReply& status(int status);
    /// In place of the type that the request asked for: to serve a page, say.
    ModelReply& type(std::string content_type);
    /// Answers a request for a stream too with one document, typed "application/json".
    ModelReply& whole();

    struct Step {
        enum class Kind { Send, Hold, Cut };
        Kind kind = Kind::Send;
        std::string bytes = {};
    };

    /// What goes on the wire, with its ending.
    std::vector<Step> steps(bool streamed) const;
    int status() const { return status_; }
    /// Empty for the type that the request asked for.
    const std::string& type() const { return type_; }
    Duration interval() const { return interval_; }

private:
    ModelReply& add_event(const Json& event);
    ModelReply& add_text(const char* key, const std::string& text);

    int status_ = 200;
    std::string type_;
    Duration interval_ = {};
    std::vector<Step> steps_;
    Json message_ = {{"role", "assistant"}};
    Json usage_;
    bool is_raw_ = false;
    bool is_whole_ = false;
};

ModelReply says(const std::string& text);
ModelReply calls(const std::string& name, const Json& arguments = Json::object(), std::string id = {});
ModelReply refuses(int status, std::string body = {});

/// "data: <event>" and a blank line.
std::string stream_event(const Json& event);
/// The event whose only choice has this delta.
Json delta_event(Json delta, Json finish_reason = nullptr);

}  // namespace orva::test
