#include "tools/todowrite.h"

#include <functional>

#include "async/spawn.h"
#include "core/tool_schema.h"
#include "support/log.h"
#include "tools/owned_sessions.h"

namespace orva {
namespace {

// Takes its parameters by value because it runs detached and may outlive the call that started it.
// The store must not be null. A failure can only be logged, since the reply does not wait for it.
Task<> persist_todos(std::shared_ptr<SessionStorage> store, std::string session_id, std::string todos) {
    const auto stored = co_await store->set_todos(session_id, std::move(todos));
    if (!stored) log_error("[todowrite] persist failed for {}: {}", session_id, stored.error());
}

Task<ToolOutput> write_todos(const SessionRegistry& sessions, TodoStore& todos, ToolStorage storage,
                             Json arguments, ToolContext context) {
    const std::string session_id = string_member(arguments, "session_id").value_or("_default");
    const auto given = array_member(arguments, "todos");
    // A separate array, since the memory, the store and the reply each need the list. An empty one
    // clears the session's tasks.
    const Json list = Json::array_t(given.begin(), given.end());

    // The only waits come first, so that memory and store take the lists in the same order.
    const auto store = co_await storage.get();
    // Another owner's session is answered as any id is, and keeps its list.
    if (!co_await may_change_session(sessions, store, context, session_id)) co_return to_pretty_text(list);
    todos.replace(session_id, list.get<Json::array_t>());
    // Without a store the list lives in memory only.
    if (store) spawn_detached(persist_todos(store, session_id, to_text(list)));
    co_return to_pretty_text(list);
}

}  // namespace

std::unique_ptr<Tool> make_todowrite_tool(const SessionRegistry& sessions, TodoStore& todos,
                                          ToolStorage storage) {
    const ToolSchema todo = ToolSchema()
                                .required("content", "string", "Descripción de la tarea")
                                .required("status", "string", "Estado actual")
                                .one_of({"pending", "in_progress", "completed", "cancelled"})
                                .optional("priority", "string", "Prioridad")
                                .one_of({"high", "medium", "low"});
    return make_async_tool(
        {"todowrite",
         "Crea y mantiene una lista estructurada de tareas PARA LA SESIÓN ACTUAL. Úsala para trackear "
         "progreso durante trabajos multi-paso. Pasa siempre tu session_id actual (lo verás en el contexto "
         "de la sesión).",
         ToolSchema()
             .required("todos", "array", "Lista actualizada de tareas")
             .items(todo)
             .required("session_id", "string",
                       "ID de la sesión actual (obligatorio; se inyecta en el contexto del sistema)")
             .build()},
        std::bind_front(write_todos, std::cref(sessions), std::ref(todos), std::move(storage)));
}

}  // namespace orva
