/*
 * Builds a reply in two forms side by side: steps_ holds the events of a stream, and message_
 * gathers the same content for a single document. The builder methods return the reply itself, so
 * calls chain in the order they are played. In the end steps() picks the form that the request
 * needs and adds the ending.
 */
#include "tests/support/model_reply.h"

#include <utility>

namespace orva::test {

ModelReply& ModelReply::say(const std::string& text, std::size_t times) {
    for (std::size_t i = 0; i < times; ++i) add_text("content", text);
    return *this;
}

ModelReply& ModelReply::think(const std::string& text) {
    return add_text("reasoning_content", text);
}

ModelReply& ModelReply::call(const std::string& name, const Json& arguments, std::string id) {
    // The first call finds null here, with size 0, and so gets index 0 and "call_1". Calls with an
    // id of their own count too: the one after them may be "call_2" with no "call_1" before it.
    Json& calls = message_["tool_calls"];
    const std::size_t index = calls.size();
    calls.push_back({{"index", index},
                     {"id", id.empty() ? fmt::format("call_{}", index + 1) : std::move(id)},
                     {"type", "function"},
                     {"function", {{"name", name}, {"arguments", to_text(arguments)}}}});
    return add_event(delta_event({{"tool_calls", Json::array({calls.back()})}}));
}

ModelReply& ModelReply::usage(std::uint32_t prompt_tokens, std::uint32_t completion_tokens) {
    usage_ = {{"prompt_tokens", prompt_tokens}, {"completion_tokens", completion_tokens}};
    // Sent as an event without choices, and kept for the single document, where it stays null if
    // this was not called.
    return add_event({{"choices", Json::array()}, {"usage", usage_}});
}

ModelReply& ModelReply::raw(std::string bytes) {
    is_raw_ = true;
    // Empty bytes add no step but still mark the reply as raw, so refuses(503) has an empty body.
    if (!bytes.empty()) steps_.push_back({.bytes = std::move(bytes)});
    return *this;
}

ModelReply& ModelReply::hold() {
    steps_.push_back({Step::Kind::Hold});
    return *this;
}

ModelReply& ModelReply::cut() {
    steps_.push_back({Step::Kind::Cut});
    return *this;
}

ModelReply& ModelReply::paced(Duration interval) {
    interval_ = interval;
    return *this;
}

ModelReply& ModelReply::status(int status) {
    status_ = status;
    return *this;
}

ModelReply& ModelReply::type(std::string content_type) {
    type_ = std::move(content_type);
    return *this;
}

ModelReply& ModelReply::whole() {
    is_whole_ = true;
    // A later type() replaces this one.
    return type("application/json");
}

ModelReply& ModelReply::add_event(const Json& event) {
    steps_.push_back({.bytes = stream_event(event)});
    return *this;
}

ModelReply& ModelReply::add_text(const char* key, const std::string& text) {
    Json& so_far = message_[key];
    // The first piece needs a string to append to. After say("Ho").say("la") the content is
    // "Hola", while the stream has two events.
    if (so_far.is_null()) so_far = "";
    so_far.get_ref<std::string&>() += text;
    return add_event(delta_event({{key, text}}));
}

std::vector<ModelReply::Step> ModelReply::steps(bool streamed) const {
    // Works on a copy, so one reply can serve many requests.
    auto steps = steps_;
    if (is_raw_) return steps;

    const char* finish_reason = message_.contains("tool_calls") ? "tool_calls" : "stop";
    if (streamed && !is_whole_) {
        steps.push_back(
            {.bytes = stream_event(delta_event(Json::object(), finish_reason)) + "data: [DONE]\n\n"});
    } else {
        // The events go, since message_ holds their content, but holds and cuts stay ahead of the
        // document. say("Ho").hold().say("la") becomes a hold and then "Hola" in one piece.
        std::erase_if(steps, [](const Step& step) { return step.kind == Step::Kind::Send; });
        const Json choice = {{"message", message_}, {"finish_reason", finish_reason}};
        steps.push_back({.bytes = to_text({{"choices", Json::array({choice})}, {"usage", usage_}})});
    }
    return steps;
}

ModelReply says(const std::string& text) {
    return ModelReply().say(text);
}

ModelReply calls(const std::string& name, const Json& arguments, std::string id) {
    return ModelReply().call(name, arguments, std::move(id));
}

ModelReply refuses(int status, std::string body) {
    return ModelReply().status(status).raw(std::move(body));
}

std::string stream_event(const Json& event) {
    return "data: " + to_text(event) + "\n\n";
}

Json delta_event(Json delta, Json finish_reason) {
    const Json choice = {{"delta", std::move(delta)}, {"finish_reason", std::move(finish_reason)}};
    return {{"choices", Json::array({choice})}};
}

}  // namespace orva::test
