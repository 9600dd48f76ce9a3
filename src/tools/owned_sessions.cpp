/*
 * Decides by owner key whether a tool may change a session, asking the live registry before the
 * storage.
 */
#include "tools/owned_sessions.h"

#include "core/owner_key.h"

namespace orva {

Task<bool> may_change_session(const SessionRegistry& sessions, std::shared_ptr<SessionStorage> store,
                              const ToolContext& caller, std::string id) {
    if (const SessionState* live = sessions.find(id))
        co_return same_owner(caller.owner_key, live->config.owner_key());
    if (!store) co_return true;
    const auto stored = co_await store->load_session(id);
    // Only an id that storage reports as not found is free; any other load error refuses.
    if (!stored) co_return stored.error().code == "SESSION_NOT_FOUND";
    co_return same_owner(caller.owner_key, stored->config.owner_key());
}

}  // namespace orva
