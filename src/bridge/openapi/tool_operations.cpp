#include "bridge/handlers/find.h"
#include "bridge/openapi/operation.h"

namespace orva::openapi {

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
         {json(200, "Reply to permission request")}},
        {Post, "/api/v1/questions/{id}/reply", "question_reply", {json(200, "Reply to a question")}},
        {Post, "/api/v1/questions/{id}/reject", "question_reject", {json(200, "Reject a question")}},
        {Delete, "/api/v1/ptys/{id}", "pty_remove", {json(200, "Remove PTY session")}},
        {Get, "/api/v1/ptys/shells", "pty_shells", {json(200, "List PTY shells", array_of(text()))}},
    }};
    // clang-format on
}

}  // namespace orva::openapi
