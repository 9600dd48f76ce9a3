/*
 * Builds the OpenAPI entries for the session routes: an `Area` whose operations each give method,
 * path, name, replies and, where there is one, a body schema. Three local helpers build the larger
 * bodies by nesting the schema functions; the other bodies are written in place or refer by name
 * to `components()`. Nothing here handles a request, so these schemas and reply lists have to be
 * kept in step with the handlers by hand.
 */
#include "bridge/handlers/session_views.h"
#include "bridge/openapi/operation.h"
#include "core/session_config.h"

namespace orva::openapi {
namespace {

/// A prompt given whole, or as parts whose texts are joined with a blank. The parts decide where they are
/// given, and must join into a text that is not empty: one of them has one, or two of them have any.
Schema prompt_text() {
    // `text` is not required of a part, so a part without one is admitted but counts towards
    // neither alternative below: `[{"text": "a"}, {}]` fits through its first part.
    Schema parts = array_of(object({}, {{"text", text()}}));
    parts.min_items = 1;
    // One part with a non-empty text is enough, whatever the others hold.
    Schema one_text{.contains = to_json(object({"text"}, {{"text", non_empty(text())}}))};
    // Two empty texts also do, because the blank that joins them makes the result non-empty: `["",
    // ""]` gives `" "`. A single empty text gives `""` and fits neither alternative.
    Schema two_texts{.contains = to_json(object({"text"}, {})), .min_contains = 2};
    parts = with_alternatives(std::move(parts), {std::move(one_text), std::move(two_texts)});
    // The `parts` member keeps its own schema whichever alternative fits, so `{"prompt": "hi",
    // "parts": []}` fails on the minimum of one part. With good parts an empty `prompt` does no
    // harm, since the second alternative asks only that `parts` be there.
    return with_alternatives(object({}, {{"prompt", text()}, {"parts", std::move(parts)}}),
                             {object({"prompt"}, {{"prompt", non_empty(text())}}), {.required = {"parts"}}});
}

/// What creation reads, under the first of the names that front ends give each thing. Without one, the
/// configuration's default or the free one applies.
Schema new_session() {
    // No member is required, so `{}` fits. The values are given as examples and not as schema
    // defaults. The one for `max_tool_calls` is read from a fresh `SessionConfig`, so it follows a
    // change made there, and its range is that of an unsigned 64-bit integer, from 0 up.
    return object(
        {}, {{"agent_id", example(text("Agente que atiende la sesión."), "default")},
             {"provider", example(text("Proveedor registrado que la sesión usa."), free_provider)},
             {"model", example(text("Modelo del proveedor."), free_model)},
             {"workspace_id", text("Espacio de trabajo al que pertenece la sesión.")},
             {"max_tool_calls", example(member_schema<std::uint64_t>(), SessionConfig().max_tool_calls)},
             {"tag", text("Etiqueta libre, que la respuesta repite.")}});
}

/// Each member counts only when it is of its type.
Schema session_change() {
    // Nothing is required, and `title` is a plain text that may be empty. `user_state` is the one
    // member limited to a fixed set of words.
    return object({}, {{"title", text()},
                       {"user_state", {.type = "string", .allowed = {"seen", "completed", "archived"}}},
                       {"time", any_value()}});
}

}  // namespace

// Fields are given by position, so a body must come before any text that follows it. The names
// passed to `component` are plain strings that the compiler does not check against `components()`.
Area session_operations() {
    using enum Method;
    const Reply unknown{404, "Session not found"};
    const Reply provider_not_shared{403, "Provider not shared with guests and devices"};
    // clang-format off
    return {.tag = "sessions", .parameter_description = "Session ID", .operations = {
        {Get, "/api/v1/sessions", "list_sessions", {json(200, "List of sessions", array_of(any_value()))}},
        {Post, "/api/v1/sessions", "create_session",
         {json(200, "Session created"), {400, "Invalid request"}, provider_not_shared},
         optional_body(new_session())},
        {Get, "/api/v1/sessions/{id}", "get_session",
         {json(200, "Session details"), unknown}},
        {Delete, "/api/v1/sessions/{id}", "destroy_session",
         {json(200, "Session destroyed"), unknown}},
        {Post, "/api/v1/sessions/{id}/prompt", "send_prompt",
         {event_stream("SSE stream of responses"), {400, "No prompt and no messages, or empty ones"}, unknown,
          not_a_record()},
         component("PromptRequest")},
        {Post, "/api/v1/sessions/{id}/prompt-async", "send_prompt_async",
         {json(200, "Prompt sent (async, non-streaming)"),
          {400, "No prompt and no parts, an empty prompt, or parts without a text"},
          unknown},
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
         {json(200, "Tool result accepted"), unknown, not_a_record()},
         component("ToolResultRequest")},
        {Post, "/api/v1/sessions/{id}/config", "update_session_config",
         {json(200, "Session config updated"), provider_not_shared, unknown, not_a_record()},
         component("ConfigUpdateRequest")},
        {Patch, "/api/v1/sessions/{id}", "update_session",
         {json(200, "Session updated"), {400, "Body is not JSON"}, unknown},
         optional_body(session_change())},
        {Post, "/api/v1/sessions/{id}/revert", "revert_session",
         {json(200, "Session reverted"),
          {400, "Nothing that can be reverted, or the file has changed since the edit"},
          unknown}},
        {Post, "/api/v1/sessions/{id}/unrevert", "unrevert_session",
         {json(501, "Unrevert not implemented"), unknown}},
        {Post, "/api/v1/sessions/{id}/command", "session_command",
         {json(200, "Command processed"), {400, "Command missing or blank"}, unknown},
         object({"command"}, {{"command", not_blank(text())}, {"args", text()}})},
        with_query<WorkspaceQuery>(
            {Get, "/api/v1/sessions/status", "get_session_status", {json(200, "Session statuses")}}),
        with_query<SummariesQuery>(
            {Get, "/api/v1/sessions/summaries", "get_session_summaries", {json(200, "Session summaries")}}),
    }};
    // clang-format on
}

}  // namespace orva::openapi
