#pragma once

// The operations are awaited on the event loop and run on the blocking pool, one at a time and in the order
// in which they were awaited. Each is atomic. One that is cancelled still runs; only its result is dropped.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "async/task.h"
#include "core/error.h"
#include "platform/path.h"
#include "storage/stored_session.h"

namespace orva {

namespace sqlite {
class Connection;
}
class Database;

struct PersistConfig {
    std::string persist_strategy = "realtime";  ///< The only one there is.
    std::optional<Path> path;                   ///< By default `sessions.db` in the profile's `.orva`.
    std::chrono::milliseconds busy_timeout{5000};
};

/// Sessions with their histories and todo lists, in one SQLite file.
class SessionStorage {
public:
    /// Use `sqlite_storage_open`.
    explicit SessionStorage(sqlite::Connection connection);

    /// Writes the whole row: title, prompt, agent with its permissions, allowed tools, limits and metadata.
    /// An existing session keeps its history, todos and creation time, and is "idle" again. Yields the
    /// session's times as the row holds them then.
    Task<CoreResult<SessionTimes>> create_session(SessionConfig config);

    /// With its messages. Fails with "SESSION_NOT_FOUND" for an unknown id.
    Task<CoreResult<StoredSession>> load_session(std::string id);

    /// Without their messages, newest first. A session with an unreadable time is logged and left out.
    Task<CoreResult<std::vector<StoredSession>>> list_sessions();

    /// The listing with every history, in one job: for start-up and for synchronisation.
    Task<CoreResult<AllSessions>> load_all_sessions();

    /// With its history and todos. An unknown id succeeds.
    Task<CoreResult<>> delete_session(std::string id);

    /// Also marks the session as updated, and yields its new update time. Fails with "SESSION_NOT_FOUND"
    /// for an unknown id.
    Task<CoreResult<Timestamp>> update_title(std::string id, std::string title);

    /// Changes one entry and nothing else. Fails with "SESSION_NOT_FOUND" for an unknown id.
    Task<CoreResult<>> set_metadata(std::string id, std::string key, std::string value);

    // These store any text as it is, and succeed for an unknown id.
    Task<CoreResult<>> update_status(std::string id, std::string status);
    Task<CoreResult<>> touch_session(std::string id, std::string updated_at);

    /// Empty for an unknown id.
    Task<CoreResult<std::vector<Message>>> get_messages(std::string id);

    // These also mark the session as updated. A replacement yields the new update time.
    Task<CoreResult<>> append_message(std::string id, Message message);
    Task<CoreResult<Timestamp>> replace_messages(std::string id, std::vector<Message> messages);

    Task<CoreResult<>> clear_messages(std::string id);

    struct HistoryWrite {
        /// Once the messages are stored, the session's new update time.
        CoreResult<Timestamp> messages;
        /// Succeeds when the messages were refused, for it is then not written.
        CoreResult<> status;
    };

    /// `replace_messages` and then `update_status`, in one transaction, so that the end of a turn waits
    /// for one write to disk. The messages are kept when only the status is refused.
    Task<HistoryWrite> save_history(std::string id, std::vector<Message> messages, std::string status);

    /// The list is opaque JSON text. Fails for an unknown id.
    Task<CoreResult<>> set_todos(std::string id, std::string todos_json);

    /// Nothing when there is no list, or when it cannot be read.
    Task<std::optional<std::string>> get_todos(std::string id);

    /// Creates the session, or overwrites the stored one if `should_replace` says so, in one transaction.
    /// `should_replace` is called on the blocking pool.
    Task<CoreResult<MergeOutcome>> merge_session(IncomingSession incoming, MergeRule should_replace);

private:
    std::shared_ptr<Database> database_;
};

/// Opens the file, creating it (but not its folder) and bringing its schema up to date. Blocks.
[[nodiscard]] CoreResult<std::shared_ptr<SessionStorage>> sqlite_storage_open(const PersistConfig& config);

}  // namespace orva
