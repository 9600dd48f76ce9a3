#include "bridge/handlers/memory.h"

#include "async/blocking.h"
#include "memory/sqlite_backend.h"
#include "support/random.h"
#include "support/text.h"
#include "support/time.h"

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

Task<ApiResult<std::vector<MemoryEntry>>> visible_memories(const BridgeState& state,
                                                           const AuthIdentity& caller) {
    auto* backend = CO_TRY(require_memory_backend(state));
    auto entries = CO_TRY((co_await backend->list_all()).map_error(internal_error));
    if (const auto key = caller_owner_key(caller)) {
        std::erase_if(entries, [&](const MemoryEntry& entry) { return entry.owner != key; });
    }
    co_return entries;
}

ApiResult<MemoryEntry> entry_for(const CreateMemoryRequest& request, const AuthIdentity& caller) {
    if (is_blank(request.content))
        return fail(api_error_bad_request("El campo 'content' no puede estar vacío"));
    const auto kind = parse_enum<MemoryKind>(to_ascii_lower(request.kind.value_or("semantic")));
    if (!kind)
        return fail(api_error_bad_request(
            fmt::format("kind inválido: '{}' (semantic|episodic|procedural|code)", *request.kind)));
    return MemoryEntry{.id = new_uuid(),
                       .kind = *kind,
                       .content = std::string(trim(request.content)),
                       .metadata = request.metadata.value_or(std::map<std::string, std::string>()),
                       .timestamp = unix_milliseconds(),
                       .owner = caller_owner_key(caller)};
}

}  // namespace

Task<ApiResult<Response>> list_memories(BridgeState& state, AuthIdentity caller) {
    auto entries = CO_TRY(co_await visible_memories(state, caller));
    co_return co_await blocking([entries = std::move(entries)] {
        Json memories = Json::array();
        for (const MemoryEntry& entry : entries) memories.push_back(memory_to_json(entry));
        return json_response(200, Json{{"ok", true}, {"memories", std::move(memories)}});
    });
}

Task<ApiResult<>> create_memory(BridgeState& state, AuthIdentity caller, JsonBody<CreateMemoryRequest> body) {
    auto* backend = CO_TRY(require_memory_backend(state));
    const MemoryEntry entry = CO_TRY(entry_for(*body, caller));
    CO_TRY((co_await backend->store(entry)).map_error(internal_error));
    co_return Json{{"ok", true}, {"memory", memory_to_json(entry)}};
}

Task<ApiResult<>> delete_memory(BridgeState& state, AuthIdentity caller, PathParam id) {
    const auto entries = CO_TRY(co_await visible_memories(state, caller));
    if (std::ranges::find(entries, *id, &MemoryEntry::id) == entries.end()) {
        co_return fail(api_error_not_found("memoria no encontrada o no es del llamador"));
    }
    CO_TRY((co_await state.memory->forget(*id)).map_error(internal_error));
    co_return Json{{"ok", true}};
}

}  // namespace orva
