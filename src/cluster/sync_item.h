#pragma once

// Sessions as they travel between bodies, and the rules for which copy wins. Pure, and for any thread.

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/message.h"

namespace orva {

struct SessionSyncItem {
    std::string id;
    std::string title = {};
    std::string agent_id = {};
    std::string status = {};
    std::string updated_at = {};  ///< As `format_utc_timestamp` writes it, if the sender is sound.
    std::vector<Message> messages = {};
    std::optional<std::string> owner = {};  ///< An owner key; none stands for "owner".
    /// What the session talks to. Older bodies send neither: their copies leave these as they are here.
    std::optional<std::string> provider = {};
    std::optional<std::string> model = {};
};

constexpr auto fields_of(Tag<SessionSyncItem>) {
    using I = SessionSyncItem;
    return fields("SessionSyncItem", required("id", &I::id), required("title", &I::title),
                  required("agent_id", &I::agent_id), required("status", &I::status),
                  required("updated_at", &I::updated_at), required("messages", &I::messages),
                  defaulted("owner", &I::owner).omit_if_absent(),
                  defaulted("provider", &I::provider).omit_if_absent(),
                  defaulted("model", &I::model).omit_if_absent());
}

using SyncItems = std::vector<SessionSyncItem>;

/// All that decides between two copies of a session.
struct SessionVersion {
    std::optional<std::string> owner;
    std::string updated_at;
};

/// The later copy wins whole, but never one of another owner.
bool supersedes(const SessionVersion& incoming, const SessionVersion& local);

/// A copy of a session as the merge weighs it.
struct SessionCopy {
    SessionVersion version;
    std::span<const Message> messages;
};

/// Whether a peer's copy replaces the one held here, which is of the same session. One whose messages begin
/// those held and are fewer never does, for it could only lose turns; one whose messages extend those held
/// does whatever its stamp, for it loses none; otherwise `supersedes` decides, but a copy stamped `ahead` of
/// this body's clock and its `clock_allowance` supersedes nothing. Of two whose messages went apart under
/// one stamp, the one whose messages have the larger digest replaces the other, so that every body keeps
/// the same one. Never one of another owner.
bool replaces(const SessionCopy& incoming, const SessionCopy& held, bool ahead);

/// Whether `text` is exactly what `format_utc_timestamp` writes: only such texts compare as their times do.
bool is_sync_timestamp(std::string_view text);

/// How far ahead of this body's clock a peer's stamp may be. A copy stamped later than that is no later
/// than any copy here, for a clock ahead of ours would make it outlast every change made after it; where
/// there is no copy, or where it extends the messages of the copy here, it is taken with a stamp brought
/// back within the allowance.
inline constexpr std::chrono::minutes clock_allowance{1};

/// Those `candidates` that `base` lacks or that may replace its copy, in their order: of the same owner, and
/// stamped differently or, under the same stamp, replacing it by their messages. Whether one stamped
/// differently does depends on the messages too, which are weighed where it is applied. Where candidates
/// carry their messages, `base` needs its own; a candidate without them replaces none stamped alike.
SyncItems index_sessions_by_id(std::span<const SessionSyncItem> base, SyncItems candidates);

/// Keeps the sessions of the user with that `fingerprint`; the owner's when it is the `owner_hash`.
void retain_sessions_for_user(SyncItems& items, const std::string& fingerprint,
                              const std::optional<std::string>& owner_hash = {});

/// What a caller of the cluster's session routes reaches: a user's device, the sessions of its `device_user`
/// whichever it has `asked` for; any other caller, those of the user that it has asked for, or all.
void retain_sessions_for_caller(SyncItems& items, const std::optional<std::string>& device_user,
                                const std::optional<std::string>& asked,
                                const std::optional<std::string>& owner_hash);

struct PushBody {
    std::string json;
    std::size_t sessions = 0;
};

/// The items as JSON arrays of at most `limit` bytes each. One that is too long by itself goes alone.
std::vector<PushBody> push_bodies(std::span<const SessionSyncItem> items, std::size_t limit);

}  // namespace orva
