/*
 * Turns the session operations into jobs for `Database::run`, which own their arguments because
 * they run later and on another thread. The SQL for sessions and messages is mostly in
 * `session_table` and `message_table`, and the helpers here combine those calls. Jobs that write
 * with more than one statement go through `atomically`, while a single statement is already a
 * transaction of its own. Helpers such as `replace_history` and `merge` open no transaction, so
 * they have to be called inside one.
 */
#include "storage/session_storage.h"

#include "core/folders.h"
#include "storage/database.h"
#include "storage/message_table.h"
#include "storage/session_schema.h"
#include "storage/session_table.h"
#include "storage/sqlite_error.h"

namespace orva {
namespace {

using sqlite::Connection;
using sqlite::Locking;

/// Runs `steps` in one transaction, which is rolled back unless they succeed.
template <class Steps>
auto atomically(Connection& db, std::string_view operation, Locking locking, Steps steps)
    -> decltype(steps()) {
    auto transaction =
        TRY(or_report(db.begin(locking), fmt::format("Failed to begin transaction ({})", operation)));
    // When the steps fail, the commit is skipped and `transaction` rolls back as it goes out of
    // scope.
    auto outcome = steps();
    // A failed commit replaces the successful outcome, so a caller never gets a result that wasn't
    // stored.
    if (outcome) TRY(or_report(transaction.commit(), fmt::format("Failed to commit {}", operation)));
    return outcome;
}

CoreResult<> require_id(std::string_view id, std::string_view operation) {
    if (!id.empty()) return {};
    return fail(CoreError{"INVALID_PARAM", fmt::format("{}: session_id must not be empty", operation)});
}

CoreResult<StoredSession> read_session(Connection& db, std::string_view id) {
    // The row is read first, so an unknown id fails here, whereas the message query would just
    // give an empty history.
    StoredSession session = TRY(session_table::read(db, id));
    session.messages = TRY(message_table::read(db, id));
    return session;
}

CoreResult<AllSessions> read_all_sessions(Connection& db) {
    AllSessions all;
    for (StoredSession& session : TRY(session_table::read_all(db))) {
        // A session whose history can't be read is listed with its error, and the others still
        // load. Only a failure of the listing itself fails the whole.
        if (auto messages = message_table::read(db, session.config.id)) {
            session.messages = *std::move(messages);
            all.sessions.push_back(std::move(session));
        } else {
            all.unreadable.push_back({session.config.id, messages.error()});
        }
    }
    return all;
}

CoreResult<> replace_history(Connection& db, std::string_view id, const std::vector<Message>& messages) {
    // The id is checked before anything is deleted.
    TRY(require_id(id, "replace_messages"));
    TRY(or_report(message_table::clear(db, id), "Failed to clear messages (replace_messages)"));
    // The messages get new ids in the order of the vector, and that is the order in which they are
    // read back.
    for (const Message& message : messages) {
        TRY(or_report(message_table::append(db, id, message), "Failed to replace message"));
    }
    return {};
}

/// Marks the session as updated with it, and yields the new update time.
CoreResult<Timestamp> write_history(Connection& db, std::string_view id,
                                    const std::vector<Message>& messages) {
    TRY(replace_history(db, id, messages));
    TRY(or_report(session_table::mark_updated(db, id),
                  "Failed to update session timestamp (replace_messages)"));
    // The time is read back because the stamp may be later than our clock. This also catches an
    // unknown id when `messages` is empty: nothing has failed until then, and "SESSION_NOT_FOUND"
    // now undoes the transaction.
    return TRY(session_table::read_times(db, id)).updated_at;
}

CoreResult<> touch(Connection& db, std::string_view id, std::string_view updated_at) {
    return or_report(session_table::set_updated_at(db, id, updated_at), "Failed to touch session");
}

/// The session as a start would read it, whose history was just written as `messages`.
CoreResult<StoredSession> read_back(Connection& db, std::string_view id, std::vector<Message> messages) {
    StoredSession session = TRY(session_table::read(db, id));
    session.messages = std::move(messages);
    // Applies the changes that a trip through the table makes, without reading the messages again.
    for (Message& message : session.messages) message = message_table::as_read_back(std::move(message));
    return session;
}

/// What a copy says that its session talks to, over what is known of it. Yields whether it said anything.
bool take_provider(const IncomingSession& incoming, ProviderConfig& known) {
    // The two halves are taken separately. If "p1" with model "m1" is known and a copy names only
    // "m2", the result is "p1" with "m2".
    if (incoming.provider) known.provider = *incoming.provider;
    if (incoming.model) known.model = *incoming.model;
    return incoming.provider || incoming.model;
}

// There are three cases: a stored session is overwritten if the rule agrees, an unknown one is
// created, and one that can't be read is left alone. The first two then share the writing of
// history and time.
CoreResult<MergeOutcome> merge(Connection& db, IncomingSession& incoming, const MergeRule& should_replace) {
    const std::string& id = incoming.config.id;
    if (const auto local = read_session(db, id)) {
        // A refusal is a success with a default outcome, reached before anything is written.
        if (!should_replace(*local, incoming)) return MergeOutcome{};
        TRY(session_table::set_title(db, id, incoming.config.title));
        TRY(session_table::set_status(db, id, incoming.status));
        // Starting from the stored values keeps the half that the incoming copy leaves out.
        ProviderConfig provider = local->config.provider_config;
        if (take_provider(incoming, provider)) TRY(session_table::set_provider(db, id, provider));
    } else if (local.error() == session_table::not_found(id)) {
        take_provider(incoming, incoming.config.provider_config);
        TRY(session_table::write(db, incoming.config));
    } else {
        // Reported inside a successful outcome, so the caller can tell a stored session that can't
        // be loaded from a merge that failed while writing.
        return MergeOutcome{.load_failure = local.error()};
    }
    TRY(replace_history(db, id, incoming.messages));
    // This has to come after the other writes, because `set_title` and `write` stamp the row with
    // our own time. The merged session keeps the time of the copy it came from.
    TRY(touch(db, id, incoming.updated_at));
    // The messages are moved only here, after `replace_history` has read them.
    return MergeOutcome{.applied = true, .stored = TRY(read_back(db, id, std::move(incoming.messages)))};
}

}  // namespace

CoreResult<std::shared_ptr<SessionStorage>> sqlite_storage_open(const PersistConfig& config) {
    // Checked before the path is worked out, so an unsupported setting creates no file.
    if (config.persist_strategy != "realtime") {
        return fail(
            CoreError{"UNSUPPORTED_CONFIG",
                      fmt::format("SQLiteStorage: persist_strategy '{}' is not supported (only 'realtime')",
                                  config.persist_strategy)});
    }
    const Path path = config.path.value_or(profile_orva_dir() / "sessions.db");
    return std::make_shared<SessionStorage>(TRY(open_session_database(path, config.busy_timeout)));
}

SessionStorage::SessionStorage(Connection connection)
    : database_(std::make_shared<Database>(std::move(connection))) {}

Task<CoreResult<SessionTimes>> SessionStorage::create_session(SessionConfig config) {
    return database_->run([config = std::move(config)](Connection& db) {
        return atomically(db, "create_session", Locking::Deferred, [&]() -> CoreResult<SessionTimes> {
            TRY(session_table::write(db, config));
            // The times come from the row, because an existing session keeps its creation time and
            // its update stamp may lie ahead of our clock.
            return session_table::read_times(db, config.id);
        });
    });
}

Task<CoreResult<StoredSession>> SessionStorage::load_session(std::string id) {
    return database_->run([id = std::move(id)](Connection& db) { return read_session(db, id); });
}

Task<CoreResult<std::vector<StoredSession>>> SessionStorage::list_sessions() {
    return database_->run(&session_table::read_all);
}

Task<CoreResult<AllSessions>> SessionStorage::load_all_sessions() {
    return database_->run([](Connection& db) {
        // The transaction gives the listing and all the histories one snapshot, so a write by
        // another connection can't fall between them.
        return atomically(db, "load_all_sessions", Locking::Deferred, [&] { return read_all_sessions(db); });
    });
}

Task<CoreResult<>> SessionStorage::delete_session(std::string id) {
    return database_->run([id = std::move(id)](Connection& db) {
        return atomically(db, "delete_session", Locking::Deferred, [&]() -> CoreResult<> {
            TRY(or_report(message_table::clear(db, id), "Failed to delete messages"));
            TRY(or_report(db.execute("DELETE FROM sessions WHERE id = ?1", {id}),
                          "Failed to delete session"));
            return {};
        });
    });
}

Task<CoreResult<Timestamp>> SessionStorage::update_title(std::string id, std::string title) {
    return database_->run([id = std::move(id), title = std::move(title)](Connection& db) {
        return atomically(db, "update_title", Locking::Deferred, [&]() -> CoreResult<Timestamp> {
            TRY(session_table::set_title(db, id, title));
            // Read inside the transaction, so this is the stamp that the new title got.
            return TRY(session_table::read_times(db, id)).updated_at;
        });
    });
}

Task<CoreResult<>> SessionStorage::set_metadata(std::string id, std::string key, std::string value) {
    return database_->run(
        [id = std::move(id), key = std::move(key), value = std::move(value)](Connection& db) {
            // The whole metadata is read and written back, so the write lock is taken first.
            // Otherwise another connection could change an entry in between, and the write would
            // fail or undo that change.
            return atomically(db, "set_metadata", Locking::Immediate,
                              [&] { return session_table::set_metadata(db, id, key, value); });
        });
}

Task<CoreResult<>> SessionStorage::update_status(std::string id, std::string status) {
    return database_->run([id = std::move(id), status = std::move(status)](Connection& db) {
        return session_table::set_status(db, id, status);
    });
}

Task<CoreResult<>> SessionStorage::touch_session(std::string id, std::string updated_at) {
    return database_->run([id = std::move(id), updated_at = std::move(updated_at)](Connection& db) {
        return touch(db, id, updated_at);
    });
}

Task<CoreResult<std::vector<Message>>> SessionStorage::get_messages(std::string id) {
    return database_->run([id = std::move(id)](Connection& db) { return message_table::read(db, id); });
}

Task<CoreResult<>> SessionStorage::append_message(std::string id, Message message) {
    return database_->run([id = std::move(id), message = std::move(message)](Connection& db) {
        // The message and the session's new time are stored together or not at all.
        return atomically(db, "append_message", Locking::Deferred, [&]() -> CoreResult<> {
            TRY(require_id(id, "append_message"));
            TRY(or_report(message_table::append(db, id, message), "Failed to append message"));
            return or_report(session_table::mark_updated(db, id), "Failed to update session timestamp");
        });
    });
}

Task<CoreResult<Timestamp>> SessionStorage::replace_messages(std::string id, std::vector<Message> messages) {
    return database_->run([id = std::move(id), messages = std::move(messages)](Connection& db) {
        return atomically(db, "replace_messages", Locking::Deferred,
                          [&] { return write_history(db, id, messages); });
    });
}

Task<SessionStorage::HistoryWrite> SessionStorage::save_history(std::string id, std::vector<Message> messages,
                                                                std::string status) {
    return database_->run([id = std::move(id), messages = std::move(messages),
                           status = std::move(status)](Connection& db) {
        // Kept outside the steps, so that a refused status is remembered without making them fail,
        // which would roll the messages back.
        CoreResult<> status_set;
        HistoryWrite written{
            .messages = atomically(db, "replace_messages", Locking::Deferred, [&]() -> CoreResult<Timestamp> {
                const Timestamp updated_at = TRY(write_history(db, id, messages));
                status_set = session_table::set_status(db, id, status);
                return updated_at;
            })};
        // If the messages or their commit failed, the status was rolled back with them, and
        // `written.status` keeps its default of success.
        if (written.messages) written.status = status_set;
        return written;
    });
}

Task<CoreResult<>> SessionStorage::clear_messages(std::string id) {
    return database_->run([id = std::move(id)](Connection& db) {
        return or_report(message_table::clear(db, id), "Failed to clear messages");
    });
}

Task<CoreResult<>> SessionStorage::set_todos(std::string id, std::string todos_json) {
    // The session id is the primary key, so a second list replaces the first. For an unknown
    // session the foreign key refuses the insert.
    constexpr const char* upsert =
        "INSERT INTO session_todos (session_id, todos_json, updated_at) VALUES (?1, ?2, datetime('now')) "
        "ON CONFLICT(session_id) DO UPDATE SET todos_json = excluded.todos_json, updated_at = excluded.updated_at";
    return database_->run(
        [id = std::move(id), todos = std::move(todos_json)](Connection& db) -> CoreResult<> {
            TRY(or_report(db.execute(upsert, {id, todos}), "Failed to set session todos"));
            return {};
        });
}

Task<std::optional<std::string>> SessionStorage::get_todos(std::string id) {
    return database_->run([id = std::move(id)](Connection& db) -> std::optional<std::string> {
        auto rows = db.query("SELECT todos_json FROM session_todos WHERE session_id = ?1", {id});
        std::string todos;
        // A failed query, a missing row and a failed read all end in the same empty result.
        if (rows && rows->step().value_or(false) && rows->read(todos)) return todos;
        return std::nullopt;
    });
}

Task<CoreResult<MergeOutcome>> SessionStorage::merge_session(IncomingSession incoming,
                                                             MergeRule should_replace) {
    return database_->run([incoming = std::move(incoming),
                           rule = std::move(should_replace)](Connection& db) mutable {
        // The decision depends on the stored session, so the write lock is held from before it is
        // read. The rule runs under that lock, and a slow one keeps other writers waiting. The job
        // is mutable because `merge` moves parts out of `incoming`.
        return atomically(db, "merge_session", Locking::Immediate, [&] { return merge(db, incoming, rule); });
    });
}

}  // namespace orva
