#pragma once

// Belongs to the event loop. Start-up makes one, and it outlives the cluster's tasks and the serving.

#include <map>
#include <optional>
#include <string>

#include "async/notifier.h"
#include "cluster/join_codes.h"
#include "cluster/join_credentials.h"
#include "cluster/peer_table.h"
#include "identity/credentials.h"
#include "runtime/session_manager.h"
#include "support/log.h"

namespace orva {

/// The most that one body takes from another in one request or reply, also after decompression.
inline constexpr std::size_t max_sync_bytes = 524'288'000;

enum class SyncState { Idle, Syncing, OwnerMismatch, Success, Error };

constexpr auto names_of(Tag<SyncState>) {
    using enum SyncState;
    return enum_names<SyncState>({{Idle, "idle"},
                                  {Syncing, "syncing"},
                                  {OwnerMismatch, "owner_mismatch"},
                                  {Success, "success"},
                                  {Error, "error"}});
}

struct SyncStatus {
    SyncState state = SyncState::Idle;
    /// When the latest snapshot was taken in, and its SHA-256.
    std::optional<std::string> last_sync;
    std::optional<std::string> last_sync_hash;
};

struct SyncLimits {
    Duration interval = 30s;    ///< Between two cycles, unless one is asked for.
    Duration owner_check = 5s;  ///< For the whole of it.
    Duration stall = 60s;       ///< For any other request, while no byte moves.
    std::size_t reply_bytes = max_sync_bytes;
};

/// Asks for a cycle of synchronisation. Requests that come during a cycle make one more cycle, not many.
class SyncTrigger {
public:
    void send() {
        requested_ = true;
        changed_.notify();
    }

    /// Waits for a request, or for `limit`.
    Task<> wait(Duration limit) {
        if (!requested_) co_await changed_.wait(deadline_after(limit));
        requested_ = false;
    }

private:
    bool requested_ = false;
    Notifier changed_;
};

/// What the cluster's tasks and routes share.
struct ClusterState {
    SessionManager& sessions;
    Credentials& credentials;
    PeerTable peers;
    /// Of the session store; in memory-only mode, where that would be.
    Path db_path;
    /// What this body was given when it joined another.
    std::optional<JoinCredentials> joined = {};

    JoinCodes join_codes = {};
    JoinFile join_file = {};
    SyncStatus sync = {};
    /// The sessions that the master refused, by id, with the time of the refused copy: they are sent again
    /// only once they have changed.
    std::map<std::string, std::string> refused_sessions = {};
    /// The sync loop's failures that would come back each cycle, by step: each is logged when it begins and
    /// when it ends.
    std::map<std::string, RecurringFailure, std::less<>> sync_failures = {};
    SyncTrigger sync_trigger = {};
    SyncLimits limits = {};
};

}  // namespace orva
