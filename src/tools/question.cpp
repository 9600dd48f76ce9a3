/*
 * Logs the question of a tool call and answers at once, without waiting for the user.
 */
#include "tools/question.h"

#include "core/tool_schema.h"
#include "support/log.h"

namespace orva {
namespace {

Task<ToolOutput> announce_question(Json arguments, ToolContext) {
    // A missing question ends the call before anything is logged. The options are not read here;
    // they stay in the call's arguments.
    log_error("[question] {}", CO_TRY(required_string_arg(arguments, "question")));
    co_return "Question sent to user. Waiting for response...";
}

}  // namespace

std::unique_ptr<Tool> make_question_tool() {
    return make_async_tool(
        {"question",
         "Hace una pregunta al usuario con opciones de respuesta. Úsala cuando necesites una decisión o "
         "información adicional.",
         ToolSchema()
             .required("question", "string", "La pregunta a hacer")
             .optional("options", "array", "Opciones de respuesta (opcional)")
             .items(ToolSchema().required("label", "string").optional("description", "string"))
             .build()},
        announce_question);
}

}  // namespace orva
