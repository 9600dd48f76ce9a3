#include "bridge/handlers/memory.h"

#include "async/blocking.h"
#include "memory/sqlite_backend.h"

namespace orva {
namespace {

std::optional<std::string> caller_owner_key(const AuthIdentity& caller) {
    if (caller.kind == AuthIdentity::Kind::User) return caller.id;
    if (caller.kind == AuthIdentity::Kind::Guest) return std::string(guest_memory_owner);
    return std::nullopt;
}

ApiResult<SqliteMemoryBackend*> require_memory_backend(const BridgeState& state) {
    if (state.memory) return state.memory.get();
    return fail(
        ApiError{"el backend de memoria no está inicializado (el runtime no lo registró al arrancar).",
                 "MEMORY_UNAVAILABLE", 503});
}

ApiError internal_error(const MemoryError& error) {
    return api_error_internal(fmt::format("{}", error));
}

Json memory_to_json(const MemoryEntry& entry) {
    return {{"id", entry.id},
            {"kind", enum_name(entry.kind)},
            {"content", entry.content},
            {"metadata", entry.metadata},
            {"timestamp", entry.timestamp},
            {"score", entry.score},
            {"owner", entry.owner}};
}

}  // namespace

Task<ApiResult<Response>> list_memories(BridgeState& state, AuthIdentity caller) {
    auto* backend = CO_TRY(require_memory_backend(state));
    auto entries =
        CO_TRY((co_await backend->list_visible_to(caller_owner_key(caller))).map_error(internal_error));
    co_return co_await blocking([entries = std::move(entries)] {
        Json memories = Json::array();
        for (const MemoryEntry& entry : entries) memories.push_back(memory_to_json(entry));
        return json_response(200, Json{{"ok", true}, {"memories", std::move(memories)}});
    });
}

Task<ApiResult<>> create_memory(BridgeState& state, AuthIdentity caller, JsonBody<CreateMemoryRequest> body) {
    auto* backend = CO_TRY(require_memory_backend(state));
    const MemoryEntry entry =
        CO_TRY(new_memory_entry(
                   {.content = std::move(body->content),
                    .kind = std::move(body->kind),
                    .metadata = std::move(body->metadata).value_or(std::map<std::string, std::string>()),
                    .owner = caller_owner_key(caller)})
                   .map_error(api_error_bad_request));
    CO_TRY((co_await backend->store(entry)).map_error(internal_error));
    co_return Json{{"ok", true}, {"memory", memory_to_json(entry)}};
}

Task<ApiResult<>> delete_memory(BridgeState& state, AuthIdentity caller, PathParam id) {
    auto* backend = CO_TRY(require_memory_backend(state));
    const bool forgotten =
        CO_TRY((co_await backend->forget_visible(*id, caller_owner_key(caller))).map_error(internal_error));
    if (!forgotten) co_return fail(api_error_not_found("memoria no encontrada o no es del llamador"));
    co_return Json{{"ok", true}};
}

}  // namespace orva
