#include "runtime/streamed_reply.h"

namespace orva {
namespace {

Task<> pass_on(AgentEvent event, const Sender<AgentEvent>& events, const HandOver& hand_over) {
    if (hand_over && events.empty()) {
        if (auto seen_to = hand_over(event)) co_return co_await *std::move(seen_to);
    }
    co_await events.send(std::move(event));
}

}  // namespace

Task<StreamedReply> receive_reply(ChatStream stream, const Sender<AgentEvent>& events,
                                  const HandOver& hand_over) {
    StreamedReply reply;
    auto& message = reply.message;
    while (auto piece = co_await stream.receive()) {
        if (auto* token = std::get_if<chat_event::Token>(&*piece)) {
            message.content += token->text;
            co_await pass_on(agent_event::Token{std::move(token->text)}, events, hand_over);
        } else if (auto* reasoning = std::get_if<chat_event::Reasoning>(&*piece)) {
            message.reasoning += reasoning->text;
            co_await pass_on(agent_event::Reasoning{std::move(reasoning->text)}, events, hand_over);
        } else if (auto* call = std::get_if<chat_event::ToolCall>(&*piece)) {
            if (!message.tool_calls) message.tool_calls.emplace();
            message.tool_calls->push_back(std::move(*call));
        } else if (const auto* usage = std::get_if<chat_event::Usage>(&*piece)) {
            reply.usage = *usage;
            message.tokens = usage->completion_tokens;
        } else {
            if (auto* error = std::get_if<chat_event::Error>(&*piece)) reply.stream_error = std::move(*error);
            break;
        }
    }
    co_return reply;
}

}  // namespace orva
