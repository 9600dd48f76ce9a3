#include "runtime/events.h"

#include "support/json_writer.h"
#include "support/log.h"

namespace orva {
namespace {

struct JsonForm {
    Json operator()(const agent_event::Thinking& event) const {
        return {{"type", "thinking"}, {"message", event.message}};
    }

    Json operator()(const agent_event::Token& event) const {
        return {{"type", "token"}, {"text", event.text}};
    }

    Json operator()(const agent_event::Reasoning& event) const {
        return {{"type", "reasoning"}, {"text", event.text}};
    }

    Json operator()(const agent_event::ToolCall& event) const {
        return {
            {"type", "tool_call"}, {"id", event.id}, {"name", event.name}, {"arguments", event.arguments}};
    }

    Json operator()(const agent_event::ToolResult& event) const {
        return {{"type", "tool_result"},
                {"id", event.id},
                {"name", event.name},
                {"success", event.success},
                {"duration_ms", event.duration_ms},
                {"output_preview", event.output_preview}};
    }

    Json operator()(const agent_event::Summarizing&) const { return {{"type", "summarizing"}}; }

    Json operator()(const agent_event::Error& event) const {
        return {{"type", "error"},
                {"code", event.code},
                {"message", event.message},
                {"layer", event.layer},
                {"recoverable", event.recoverable}};
    }

    Json operator()(const agent_event::Usage& event) const {
        return {{"type", "usage"},
                {"prompt_tokens", event.prompt_tokens},
                {"completion_tokens", event.completion_tokens},
                {"total_tokens", event.total_tokens}};
    }

    Json operator()(const agent_event::LimitReached& event) const {
        return {{"type", "limit_reached"},
                {"limit_type", event.limit_type},
                {"current", event.current},
                {"max", event.max}};
    }

    Json operator()(const agent_event::Done& event) const {
        return {{"type", "done"},
                {"response", event.response},
                {"total_tokens", event.total_tokens},
                {"tool_calls_count", event.tool_calls_count},
                {"duration_ms", event.duration_ms}};
    }

    Json operator()(const domain_event::Agent& event) const { return std::visit(*this, event); }

    Json operator()(const domain_event::Raw& event) const {
        auto document = parse_json(event.text);
        if (document) return *std::move(document);
        log_error("[bridge] invalid DomainEvent JSON ({}): {}", document.error(), event.text);
        return {{"type", "unknown"}};
    }

    Json operator()(const domain_event::SessionCreated& event) const {
        return {{"type", "session.created"},
                {"session_id", event.session_id},
                {"agent_id", event.agent_id},
                {"model", event.model},
                {"provider", event.provider}};
    }

    Json operator()(const domain_event::SessionDestroyed& event) const {
        return {{"type", "session.destroyed"}, {"session_id", event.session_id}};
    }

    Json operator()(const domain_event::Error& event) const {
        return {{"type", "error"},
                {"session_id", event.session_id},
                {"code", event.error.code()},
                {"message", event.error.message()}};
    }

    Json operator()(const domain_event::PolicyViolation& event) const {
        return {{"type", "policy.violation"},
                {"session_id", event.session_id},
                {"tool", event.tool},
                {"reason", event.reason}};
    }

    Json operator()(const domain_event::ToolConfirm& event) const {
        return {{"type", "tool.confirm"},
                {"session_id", event.session_id},
                {"tool", event.tool},
                {"tool_call_id", event.tool_call_id},
                {"arguments", event.arguments}};
    }
};

/// For the events that a reply streams by the thousand: their members in the order of their keys.
std::optional<std::string> piece_text(const DomainEvent& event) {
    const auto* agent = std::get_if<domain_event::Agent>(&event);
    if (!agent) return std::nullopt;
    const auto write = [](std::string_view type, std::string_view text) {
        JsonWriter writer;
        writer.begin_object();
        writer.key("text");
        writer.string(text);
        writer.key("type");
        writer.string(type);
        writer.end_object();
        return std::move(writer).take();
    };
    if (const auto* token = std::get_if<agent_event::Token>(agent)) return write("token", token->text);
    if (const auto* reasoning = std::get_if<agent_event::Reasoning>(agent)) {
        return write("reasoning", reasoning->text);
    }
    return std::nullopt;
}

}  // namespace

Json domain_event_to_json(const DomainEvent& event) {
    return std::visit(JsonForm{}, event);
}

std::string domain_event_text(const DomainEvent& event) {
    if (auto text = piece_text(event)) return *std::move(text);
    return to_text(domain_event_to_json(event));
}

}  // namespace orva
