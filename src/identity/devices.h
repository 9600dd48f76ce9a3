#pragma once

// Belongs to the event loop. Every change but a pairing holds in memory at once, even when its files cannot
// be written.

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "async/mutex.h"
#include "core/shared_file.h"
#include "identity/error.h"
#include "identity/keys.h"

namespace orva {

/// A user's fingerprint; nothing stands for the owner.
using Profile = std::optional<std::string>;

struct DeviceInfo {
    std::string token_hash;  ///< The SHA-256 of its bearer token, which is stored nowhere. Also its id.
    std::string name = {};
    std::string type = {};
    std::uint64_t created_at = 0;  ///< Unix milliseconds.
    std::uint64_t last_seen = 0;   ///< Stays equal to `created_at`.
    Profile user_fp = {};
};

constexpr auto fields_of(Tag<DeviceInfo>) {
    return fields("DeviceInfo", required("token_hash", &DeviceInfo::token_hash),
                  required("name", &DeviceInfo::name), required("type", &DeviceInfo::type),
                  required("created_at", &DeviceInfo::created_at),
                  required("last_seen", &DeviceInfo::last_seen), defaulted("user_fp", &DeviceInfo::user_fp));
}

/// The device of that token hash as its file holds it now, whatever any `Devices` has in memory. Nothing
/// when the file is missing or cannot be read.
Task<std::optional<DeviceInfo>> find_filed_device(std::string token_hash);

/// The paired devices, and the token hashes of those that were revoked. No hash is in both.
struct DeviceRecords {
    std::unordered_map<std::string, DeviceInfo> paired;
    std::set<std::string> revoked;
};

/// How the two files stood when they were read. A change replaces a file with a new one, so another size,
/// time or file means other content. Nothing for a file that is missing or cannot be examined.
struct DeviceFileStamps {
    std::optional<FileInfo> paired;
    std::optional<FileInfo> revoked;

    bool operator==(const DeviceFileStamps&) const = default;
};

/// Where the files are.
struct DeviceFiles;

/// The paired and revoked devices, in memory and in their files. Other daemons on the same home folder may
/// change the files too: each change is made to what the files hold at that moment, under a lock that all
/// of them take, and then the files as they stand are what is known here, with the changes made here that
/// they do not hold yet. The same holds after `look_for_changes` finds that another daemon has changed
/// them. So what another daemon has paired, revoked or forgotten is learnt along the way, and within a
/// second of when it is needed. A revocation is never forgotten, not even when its file is lost.
class Devices {
public:
    /// How often `look_for_changes` looks at most.
    static constexpr Duration look_interval = std::chrono::seconds(1);

    Devices();

    /// Reads both files, at start-up. One that is missing, invalid or unreadable counts as empty; a change
    /// fails rather than replace one that cannot be read.
    Task<> load();

    /// Learns what another daemon has changed in the files since they were last read here. Looks at the
    /// files at most once in `look_interval`, and reads them only when they changed. True when it read them.
    Task<bool> look_for_changes();
    /// When `look_for_changes` looks next.
    Deadline next_look() const { return next_look_; }

    /// Null when there is none. Valid until the next `co_await`.
    const DeviceInfo* find(const std::string& token_hash) const;
    bool is_revoked(const std::string& token_hash) const { return known_.revoked.contains(token_hash); }

    /// Oldest first, as the files stand now. The owner sees all, a user those bound to that user.
    Task<std::vector<DeviceInfo>> list(Profile viewer);

    /// Fails, and leaves the device unknown, unless it is in the files.
    Task<IdentityResult<>> add(DeviceInfo device);

    /// The owner may revoke any device, a user those bound to that user. Each takes the files as they
    /// stand now, so that a device paired elsewhere a moment ago is found.
    Task<IdentityResult<>> revoke(std::string token_hash, Profile caller);
    Task<IdentityResult<>> revoke_all_of(std::string user_fp);

    /// Unpairs every device known at this moment, here or in the files, without revoking it. A device
    /// that another daemon pairs later stays, also when this change goes to the files later.
    Task<IdentityResult<>> forget_all();

    /// The same to the records in memory and, in one job, to those in the files.
    using Change = std::function<void(DeviceRecords&)>;

    /// Called when the files show that a device known here was revoked or forgotten elsewhere.
    std::function<void()> on_withdrawal = [] {};

private:
    Task<IdentityResult<>> revoke_each(std::vector<DeviceInfo> devices);
    Task<IdentityResult<>> change(Change edit);
    /// With an `addition` that holds only once it is in the files.
    Task<IdentityResult<>> write_unwritten(std::optional<Change> addition = {});
    Task<IdentityResult<>> forget_known();
    /// What `look_for_changes` does when it is time, and what the device routes do first whatever the time.
    Task<bool> read_changes();
    void learn(DeviceRecords filed, DeviceFileStamps stamps);
    DeviceFiles files() const;

    DeviceRecords known_;
    /// How the files stood when `known_` was last learnt from them.
    DeviceFileStamps seen_;
    Deadline next_look_ = {};
    /// What changed here and is not in the files yet, oldest first: the changes that wait for their turn,
    /// and those whose write failed, which go with the next.
    std::vector<Change> unwritten_;
    Path paired_path_;
    Path revoked_path_;
    /// Held by whoever reads or writes the files here.
    AsyncMutex turn_;
};

}  // namespace orva
