#include "cluster/sync_item.h"

#include <algorithm>
#include <unordered_map>

#include "core/owner_key.h"
#include "core/timestamp.h"
#include "support/crypto.h"

namespace orva {
namespace {

bool same_owner(const SessionVersion& one, const SessionVersion& other) {
    return one.owner.value_or(body_owner_key) == other.owner.value_or(body_owner_key);
}

/// Of the history as the sync wire writes it, which each body lists from its store alike.
std::string history_digest(std::span<const Message> messages) {
    return sha256_hex(to_text(messages));
}

/// Two copies that went apart under one stamp: each body takes the one of the larger digest, so that all
/// end with the same copy, chosen from the copies alone.
bool wins_tie(const SessionCopy& incoming, const SessionCopy& held) {
    return same_owner(incoming.version, held.version) &&
           incoming.version.updated_at == held.version.updated_at &&
           history_digest(incoming.messages) > history_digest(held.messages);
}

SessionCopy copy_of(const SessionSyncItem& item) {
    return {{item.owner, item.updated_at}, item.messages};
}

}  // namespace

bool supersedes(const SessionVersion& incoming, const SessionVersion& local) {
    return same_owner(incoming, local) && incoming.updated_at > local.updated_at;
}

bool replaces(const SessionCopy& incoming, const SessionCopy& held, bool ahead) {
    const auto [theirs, ours] = std::ranges::mismatch(incoming.messages, held.messages);
    const bool holds_all_of_ours = ours == held.messages.end();
    const bool holds_only_ours = theirs == incoming.messages.end();
    if (holds_only_ours && !holds_all_of_ours) return false;
    if (holds_all_of_ours && !holds_only_ours) return same_owner(incoming.version, held.version);
    if (ahead) return false;
    const bool apart = !holds_only_ours;
    return supersedes(incoming.version, held.version) || (apart && wins_tie(incoming, held));
}

bool is_sync_timestamp(std::string_view text) {
    const auto time = parse_iso8601_timestamp(text);
    return time && format_utc_timestamp(*time) == text;
}

SyncItems index_sessions_by_id(std::span<const SessionSyncItem> base, SyncItems candidates) {
    std::unordered_map<std::string_view, const SessionSyncItem*> held;
    for (const SessionSyncItem& item : base) held[item.id] = &item;

    std::erase_if(candidates, [&](const SessionSyncItem& candidate) {
        const auto known = held.find(candidate.id);
        if (known == held.end()) return false;
        const SessionSyncItem& local = *known->second;
        if (!same_owner({candidate.owner, {}}, {local.owner, {}})) return true;
        return candidate.updated_at == local.updated_at &&
               !replaces(copy_of(candidate), copy_of(local), false);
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
