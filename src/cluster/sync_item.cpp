#include "cluster/sync_item.h"

#include <unordered_map>

#include "core/owner_key.h"
#include "core/timestamp.h"

namespace orva {

bool supersedes(const SessionVersion& incoming, const SessionVersion& local) {
    return incoming.owner.value_or(body_owner_key) == local.owner.value_or(body_owner_key) &&
           incoming.updated_at > local.updated_at;
}

bool is_sync_timestamp(std::string_view text) {
    const auto time = parse_iso8601_timestamp(text);
    return time && format_utc_timestamp(*time) == text;
}

SyncItems index_sessions_by_id(std::span<const SessionSyncItem> base, SyncItems candidates,
                               std::string_view latest) {
    std::unordered_map<std::string_view, SessionVersion> versions;
    for (const SessionSyncItem& item : base) versions[item.id] = {item.owner, item.updated_at};

    std::erase_if(candidates, [&](const SessionSyncItem& candidate) {
        const auto known = versions.find(candidate.id);
        return known != versions.end() &&
               (candidate.updated_at > latest ||
                !supersedes({candidate.owner, candidate.updated_at}, known->second));
    });
    return candidates;
}

void retain_sessions_for_user(SyncItems& items, const std::string& fingerprint,
                              const std::optional<std::string>& owner_hash) {
    const std::string wanted =
        fingerprint == owner_hash ? std::string(body_owner_key) : user_owner_key(fingerprint);
    std::erase_if(items,
                  [&](const SessionSyncItem& item) { return item.owner.value_or(body_owner_key) != wanted; });
}

void retain_sessions_for_caller(SyncItems& items, const std::optional<std::string>& device_user,
                                const std::optional<std::string>& asked,
                                const std::optional<std::string>& owner_hash) {
    if (device_user) {
        retain_sessions_for_user(items, *device_user);
    } else if (asked) {
        retain_sessions_for_user(items, *asked, owner_hash);
    }
}

std::vector<PushBody> push_bodies(std::span<const SessionSyncItem> items, std::size_t limit) {
    std::vector<PushBody> bodies;
    for (const SessionSyncItem& item : items) {
        const std::string text = to_text(item);
        if (bodies.empty() || bodies.back().json.size() + text.size() + 1 > limit) {
            bodies.push_back({.json = "["});
        } else {
            bodies.back().json.back() = ',';
        }
        bodies.back().json.append(text).push_back(']');
        ++bodies.back().sessions;
    }
    return bodies;
}

}  // namespace orva
