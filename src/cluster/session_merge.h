#pragma once

// From a store to sync items, and back. Belongs to the event loop.

#include "cluster/state.h"
#include "cluster/sync_item.h"

namespace orva {

/// Every session with its history. One whose history cannot be read is logged and left out: offered without
/// its messages, it would empty the other bodies' copies.
Task<CoreResult<SyncItems>> read_sync_items(SessionStorage& store);

/// `read_sync_items`, where a failure is logged and lists nothing.
Task<SyncItems> list_sessions_for_sync(SessionStorage& store);

/// The sessions of `theirs` that `index_sessions_by_id` keeps for `ours`, each with its history; no other
/// history is read, so none stamped as ours is kept: the session exchange, which carries both histories,
/// weighs those. One whose history cannot be read is logged and left out, as `read_sync_items` does.
Task<CoreResult<SyncItems>> read_news(SessionStorage& theirs, SessionStorage& ours);

struct ApplyReport {
    std::size_t applied = 0;
    std::optional<std::string> error = {};  ///< What stopped the work. The items before it stay applied.
};

constexpr auto fields_of(Tag<ApplyReport>) {
    return fields("ApplyReport", required("applied", &ApplyReport::applied),
                  defaulted("error", &ApplyReport::error).omit_if_absent());
}

/// Applies each item that `replaces` this body's copy, wholly or not at all, and asks for a cycle of
/// synchronisation if any did. Skips an item with a malformed time, or whose session has an active run. An
/// item stamped later than this body's clock and its `clock_allowance` is taken stamped at that limit, and
/// only where there is no copy or where it extends the copy's messages. Needs a session store.
Task<ApplyReport> apply_synced_session(ClusterState& cluster, SyncItems items);

}  // namespace orva
