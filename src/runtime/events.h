#pragma once

// What a run reports, and what the daemon tells its front ends. Plain values.

#include <cstdint>
#include <string>
#include <variant>

#include "runtime/error.h"
#include "support/json.h"

namespace orva {

namespace agent_event {

/// A status line, shown while the model is being called.
struct Thinking {
    std::string message;
};

struct Token {
    std::string text;
};

struct Reasoning {
    std::string text;
};

struct ToolCall {
    std::string id;
    std::string name;
    Json arguments;
    /// The engine will not run this call itself, and waits for its result. Front ends are not told.
    bool awaits_result = false;
};

struct ToolResult {
    std::string id;
    std::string name;
    bool success = false;
    std::uint64_t duration_ms = 0;
    std::string output_preview;
};

struct Summarizing {};

/// Further events follow: a failure that ends a run is that run's result instead.
struct Error {
    std::string code;
    std::string message;
    std::string layer;
    bool recoverable = false;
};

/// Of one model call.
struct Usage {
    std::uint64_t prompt_tokens = 0;
    std::uint64_t completion_tokens = 0;
    std::uint64_t total_tokens = 0;
};

struct LimitReached {
    std::string limit_type;
    std::uint64_t current = 0;
    std::uint64_t max = 0;
};

/// With the totals of the whole run.
struct Done {
    std::string response;
    std::uint64_t total_tokens = 0;
    std::uint64_t tool_calls_count = 0;
    std::uint64_t duration_ms = 0;
};

}  // namespace agent_event

using AgentEvent =
    std::variant<agent_event::Thinking, agent_event::Token, agent_event::Reasoning, agent_event::ToolCall,
                 agent_event::ToolResult, agent_event::Summarizing, agent_event::Error, agent_event::Usage,
                 agent_event::LimitReached, agent_event::Done>;

namespace domain_event {

using Agent = AgentEvent;

/// A ready-made JSON document.
struct Raw {
    std::string text;
};

struct SessionCreated {
    std::string session_id;
    std::string agent_id;
    std::string model;
    std::string provider;
};

struct SessionDestroyed {
    std::string session_id;
};

struct Error {
    std::string session_id;
    RuntimeError error;
};

struct PolicyViolation {
    std::string session_id;
    std::string tool;
    std::string reason;
};

/// A call waits for the user's consent.
struct ToolConfirm {
    std::string session_id;
    std::string tool;
    std::string tool_call_id;
    Json arguments;
};

}  // namespace domain_event

using DomainEvent = std::variant<domain_event::Agent, domain_event::Raw, domain_event::SessionCreated,
                                 domain_event::SessionDestroyed, domain_event::Error,
                                 domain_event::PolicyViolation, domain_event::ToolConfirm>;

/// The one form in which clients see an event. A `Raw` text that is not JSON is logged, and becomes an
/// event of the type "unknown".
Json domain_event_to_json(const DomainEvent& event);

/// `to_text(domain_event_to_json(event))`, with no tree built for the pieces of a streamed reply.
std::string domain_event_text(const DomainEvent& event);

}  // namespace orva
