#include "bridge/handlers/session_views.h"
#include "bridge/openapi/operation.h"

namespace orva::openapi {
namespace {

/// A prompt given whole, or as parts whose texts are joined.
Schema prompt_text() {
    Schema schema = object({}, {{"prompt", text()}, {"parts", array_of(object({}, {{"text", text()}}))}});
    schema.any_of = Json::array({{{"required", {"prompt"}}}, {{"required", {"parts"}}}});
    return schema;
}

}  // namespace

Area session_operations() {
    using enum Method;
    const Reply unknown{404, "Session not found"};
    // clang-format off
    return {.tag = "sessions", .parameter_description = "Session ID", .operations = {
        {Get, "/api/v1/sessions", "list_sessions", {json(200, "List of sessions", array_of(any_value()))}},
        {Post, "/api/v1/sessions", "create_session",
         {json(200, "Session created"), {400, "Invalid request"}}},
        {Get, "/api/v1/sessions/{id}", "get_session",
         {json(200, "Session details"), unknown}},
        {Delete, "/api/v1/sessions/{id}", "destroy_session",
         {json(200, "Session destroyed"), unknown}},
        {Post, "/api/v1/sessions/{id}/prompt", "send_prompt",
         {event_stream("SSE stream of responses"), unknown},
         component("PromptRequest")},
        {Post, "/api/v1/sessions/{id}/prompt-async", "send_prompt_async",
         {json(200, "Prompt sent (async, non-streaming)"), unknown},
         prompt_text()},
        {Post, "/api/v1/sessions/{id}/cancel", "cancel_prompt",
         {json(200, "Prompt cancelled"), unknown}},
        {Get, "/api/v1/sessions/{id}/messages", "get_session_messages",
         {json(200, "Session messages", array_of(any_value())), unknown}},
        {Get, "/api/v1/sessions/{id}/diff", "get_session_diff",
         {json(200, "Session diff", array_of(any_value()))}},
        {Get, "/api/v1/sessions/{id}/todo", "get_session_todo",
         {json(200, "Session todo list", array_of(any_value()))}},
        {Post, "/api/v1/sessions/{id}/tool-result", "send_tool_result",
         {json(200, "Tool result accepted"), unknown},
         component("ToolResultRequest")},
        {Post, "/api/v1/sessions/{id}/config", "update_session_config",
         {json(200, "Session config updated"), unknown},
         component("ConfigUpdateRequest")},
        {Patch, "/api/v1/sessions/{id}", "update_session",
         {json(200, "Session updated"), unknown}},
        {Post, "/api/v1/sessions/{id}/revert", "revert_session",
         {json(200, "Session reverted"), unknown}},
        {Post, "/api/v1/sessions/{id}/unrevert", "unrevert_session",
         {json(200, "Session unreverted"), unknown}},
        {Post, "/api/v1/sessions/{id}/command", "session_command",
         {json(200, "Command processed"), unknown},
         object({"command"}, {{"command", text()}, {"args", text()}})},
        with_query<WorkspaceQuery>(
            {Get, "/api/v1/sessions/status", "get_session_status", {json(200, "Session statuses")}}),
        with_query<SummariesQuery>(
            {Get, "/api/v1/sessions/summaries", "get_session_summaries", {json(200, "Session summaries")}}),
    }};
    // clang-format on
}

}  // namespace orva::openapi
