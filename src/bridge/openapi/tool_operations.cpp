/*
 * Describes the routes for searching a workspace, answering permission requests and questions, and
 * handling PTYs. The searches are wrapped in `with_query`, which takes the query record as its
 * template argument. The permission reply has a structured body from `decision`, while the
 * question replies take plain text.
 */
#include "bridge/handlers/find.h"
#include "bridge/openapi/operation.h"

namespace orva::openapi {
namespace {

/// The user's decision on a tool call that waits for consent. Anything that is not JSON denies; an approval
/// names the session and the call.
Schema decision() {
    // `approved` is not required, so `{}` counts as a denial just as `{"approved": false}` does.
    Schema denial = object({}, {{"approved", {.allowed = {false}}}});
    denial.description = "Una negativa: `approved` falta o es `false`.";
    // Asks only for the two ids and leaves `approved` open. `{"approved": true}` alone therefore
    // fits neither alternative, while `{"approved": false}` with both ids fits both.
    Schema approval = object({"session_id", "tool_id"}, {});
    approval.description = "Una aprobación, con la sesión y la llamada.";
    // The outer object holds the member types, which the alternatives do not repeat; they add only
    // what must be present or false.
    return with_alternatives(
        object({}, {{"approved", {.type = "boolean", .description = "Solo `true` aprueba."}},
                    {"session_id", text("La sesión que espera; una aprobación la necesita.")},
                    {"tool_id", text("La llamada a la herramienta; una aprobación la necesita.")}}),
        {std::move(denial), std::move(approval)});
}

}  // namespace

Area tool_operations() {
    using enum Method;
    // clang-format off
    return {.tag = "tools", .operations = {
        with_query<WorkspaceQuery>(
            {Get, "/api/v1/find", "find_text", {json(200, "Find text", array_of(any_value()))}}),
        with_query<FindFileQuery>(
            {Get, "/api/v1/find/file", "find_file", {json(200, "Find files by name", array_of(text()))}}),
        with_query<WorkspaceQuery>(
            {Get, "/api/v1/find/symbol", "find_symbol", {json(200, "Find symbol", array_of(any_value()))}}),
        {Post, "/api/v1/permissions/{id}/reply", "permission_reply",
         {json(200, "Reply to permission request"),
          {400, "An approval without session_id or tool_id"},
          {404, "Session not found, or no tool call of its run awaits the decision"}},
         optional_body(decision())},
        {Post, "/api/v1/questions/{id}/reply", "question_reply", {json(200, "Reply to a question")},
         plain_text("La respuesta, tal cual: se anuncia como `answer` de `question.answered`.")},
        {Post, "/api/v1/questions/{id}/reject", "question_reject", {json(200, "Reject a question")},
         plain_text("El motivo, tal cual: se anuncia como `answer` de `question.answered`.")},
        {Delete, "/api/v1/ptys/{id}", "pty_remove", {json(200, "Remove PTY session")}},
        {Get, "/api/v1/ptys/shells", "pty_shells", {json(200, "List PTY shells", array_of(text()))}},
    }};
    // clang-format on
}

}  // namespace orva::openapi
