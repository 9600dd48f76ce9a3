#pragma once

#include "cluster/sync_item.h"
#include "core/timestamp.h"
#include "identity/key_store.h"
#include "tests/support/async_test.h"
#include "tests/support/daemon.h"

namespace orva::test {

inline constexpr const char* cluster_status_path = "/api/v1/cluster/status";
inline constexpr const char* cluster_sessions_path = "/api/v1/cluster/sessions";

/// For a daemon in `profile` that starts with this owner.
inline DaemonOptions owned_by(const KeyStore& owner, const Path& profile = "body") {
    must(create_folders(profile / ".orva" / "keys"));
    must(write_file(profile / ".orva" / "keys" / "master_key.json", to_text(owner)));
    return {.profile = profile};
}

/// A session that was changed just now, whose title and one message are `text`.
inline SessionSyncItem fresh_session(std::string id, std::string text,
                                     std::optional<std::string> owner = {}) {
    return {std::move(id),
            text,
            "agent",
            "idle",
            format_utc_timestamp(current_timestamp()),
            {new_user_message(text)},
            std::move(owner)};
}

inline Json push(const Daemon& daemon, const SyncItems& items, const Token& token = {}) {
    return daemon.post(cluster_sessions_path, to_json(items), token).json;
}

/// The times of their last change by session id.
inline std::map<std::string, std::string> synced_stamps(const Reply& listing) {
    std::map<std::string, std::string> stamps;
    for (const auto& item : must(read_record<SyncItems>(listing.body))) stamps[item.id] = item.updated_at;
    return stamps;
}

/// The titles by session id.
inline std::map<std::string, std::string> synced_titles(const Reply& listing) {
    std::map<std::string, std::string> titles;
    for (const auto& item : must(read_record<SyncItems>(listing.body))) titles[item.id] = item.title;
    return titles;
}

}  // namespace orva::test
