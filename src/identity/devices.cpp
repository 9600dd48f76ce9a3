#include "identity/devices.h"

#include <algorithm>
#include <utility>

#include "async/shield.h"
#include "core/folders.h"

namespace orva {

struct DeviceFiles {
    Path paired;
    Path revoked;
};

namespace {

IdentityError write_error(const SharedFileError& error) {
    return IdentityError::internal("DEVICES_WRITE", error.cause);
}

std::vector<DeviceInfo> oldest_first(const DeviceRecords& records, const Profile& viewer) {
    std::vector<DeviceInfo> visible;
    for (const auto& [hash, device] : records.paired) {
        if (!viewer || device.user_fp == viewer) visible.push_back(device);
    }
    std::ranges::sort(visible, {}, &DeviceInfo::created_at);
    return visible;
}

/// What the files held when they stood as `stamps`.
struct FiledRecords {
    DeviceRecords records;
    DeviceFileStamps stamps;
};

DeviceFileStamps stamps_of(const DeviceFiles& files) {
    const auto stamp = [](const Path& path) -> std::optional<FileInfo> {
        auto info = file_info(path);
        return info ? std::optional(*std::move(info)) : std::nullopt;
    };
    return {stamp(files.paired), stamp(files.revoked)};
}

DeviceRecords records_of(const std::vector<std::string>& revoked, const std::vector<DeviceInfo>& paired) {
    DeviceRecords records{.revoked = {revoked.begin(), revoked.end()}};
    for (const DeviceInfo& device : paired) {
        if (!records.revoked.contains(device.token_hash)) records.paired[device.token_hash] = device;
    }
    return records;
}

/// A file that is missing or damaged holds nothing; a damaged one is set aside when it is written. One that
/// cannot be read may hold anything, and so must not be replaced.
SharedFileResult<DeviceRecords> read_records(const DeviceFiles& files) {
    const auto revoked = TRY(read_shared_file_or_empty_now<std::vector<std::string>>(files.revoked));
    const auto paired = TRY(read_shared_file_or_empty_now<std::vector<DeviceInfo>>(files.paired));
    return records_of(revoked, paired);
}

/// Nothing when the files still stand as `seen`, or when one cannot be read: the next look tries again.
std::optional<FiledRecords> read_changed_records(const DeviceFiles& files, const DeviceFileStamps& seen) {
    // Examined before they are read, so that a file replaced in between is read again at the next look.
    DeviceFileStamps stamps = stamps_of(files);
    if (stamps == seen) return std::nullopt;
    auto records = read_records(files);
    if (!records) return std::nullopt;
    return FiledRecords{*std::move(records), std::move(stamps)};
}

void apply_changes(const std::vector<Devices::Change>& edits, DeviceRecords& records) {
    for (const Devices::Change& edit : edits) edit(records);
    std::erase_if(records.paired, [&](const auto& entry) { return records.revoked.contains(entry.first); });
}

// A revocation is for good, so those known here go back into a file that has lost them. The hashes go
// first: after a kill between the two, `read_records` leaves their devices out.
SharedFileResult<FiledRecords> change_files(const DeviceFiles& files,
                                            const std::set<std::string>& revoked_here,
                                            const std::vector<Devices::Change>& edits) {
    // The lock of `devices.json` guards both files.
    const auto lock = TRY(lock_shared_file(files.paired));
    DeviceRecords records = TRY(read_records(files));
    const std::set<std::string> revoked_before = records.revoked;
    records.revoked.insert(revoked_here.begin(), revoked_here.end());
    apply_changes(edits, records);

    if (records.revoked != revoked_before) {
        const std::vector<std::string> hashes(records.revoked.begin(), records.revoked.end());
        TRY(write_shared_file_now(files.revoked, hashes, Access::Default));
    }
    TRY(write_shared_file_now(files.paired, oldest_first(records, std::nullopt), Access::Default));
    return FiledRecords{std::move(records), stamps_of(files)};
}

}  // namespace

Task<std::optional<DeviceInfo>> find_filed_device(std::string token_hash) {
    const auto devices = co_await read_shared_file<std::vector<DeviceInfo>>(devices_path());
    if (!devices || !*devices) co_return std::nullopt;
    for (const DeviceInfo& device : **devices) {
        if (device.token_hash == token_hash) co_return device;
    }
    co_return std::nullopt;
}

Devices::Devices() : paired_path_(devices_path()), revoked_path_(revoked_devices_path()) {}

Task<> Devices::load() {
    auto loaded = co_await blocking([files = files()] {
        DeviceFileStamps stamps = stamps_of(files);
        auto revoked = read_shared_file_or_empty_now<std::vector<std::string>>(files.revoked);
        auto paired = read_shared_file_or_empty_now<std::vector<DeviceInfo>>(files.paired);
        // One that cannot be read counts as empty until a look reads it.
        if (!revoked || !paired) stamps = {};
        return FiledRecords{records_of(revoked.value_or(std::vector<std::string>()),
                                       paired.value_or(std::vector<DeviceInfo>())),
                            std::move(stamps)};
    });
    known_ = std::move(loaded.records);
    seen_ = std::move(loaded.stamps);
}

Task<bool> Devices::look_for_changes() {
    const Deadline now = Clock::now();
    if (now < next_look_) co_return false;
    next_look_ = now + look_interval;
    co_return co_await read_changes();
}

const DeviceInfo* Devices::find(const std::string& token_hash) const {
    const auto found = known_.paired.find(token_hash);
    return found == known_.paired.end() ? nullptr : &found->second;
}

Task<std::vector<DeviceInfo>> Devices::list(Profile viewer) {
    co_await read_changes();
    co_return oldest_first(known_, viewer);
}

Task<IdentityResult<>> Devices::add(DeviceInfo device) {
    // Known only once it is in the files: else it would be paired until the next start alone, and on no
    // other daemon. A change made here goes to the files, also when its caller is gone meanwhile.
    co_return co_await shielded(
        write_unwritten([device](DeviceRecords& records) { records.paired[device.token_hash] = device; }));
}

Task<IdentityResult<>> Devices::revoke(std::string token_hash, Profile caller) {
    co_await read_changes();
    const DeviceInfo* device = find(token_hash);
    if (caller && (!device || device->user_fp != caller)) {
        co_return fail(IdentityError::forbidden("no puedes revocar un dispositivo de otro perfil"));
    }
    if (!device) {
        co_return fail(
            IdentityError::not_found("DEVICE_NOT_FOUND", "Dispositivo no existe o ya fue revocado"));
    }
    co_return co_await revoke_each({*device});
}

Task<IdentityResult<>> Devices::revoke_all_of(std::string user_fp) {
    co_return co_await revoke_each(co_await list(std::move(user_fp)));
}

Task<IdentityResult<>> Devices::forget_all() {
    // Once asked, it is done, also when its caller is gone meanwhile.
    co_return co_await shielded(forget_known());
}

Task<IdentityResult<>> Devices::forget_known() {
    // What the files hold now goes too. What another daemon pairs after this moment stays, also when this
    // change must wait for a later write.
    co_await read_changes();
    std::vector<std::string> known;
    for (const auto& [hash, device] : known_.paired) known.push_back(hash);
    co_return co_await change([known = std::move(known)](DeviceRecords& records) {
        for (const std::string& hash : known) records.paired.erase(hash);
    });
}

Task<IdentityResult<>> Devices::revoke_each(std::vector<DeviceInfo> devices) {
    if (devices.empty()) co_return IdentityResult<>();
    co_return co_await change([devices = std::move(devices)](DeviceRecords& records) {
        for (const DeviceInfo& device : devices) {
            records.paired.erase(device.token_hash);
            records.revoked.insert(device.token_hash);
        }
    });
}

Task<IdentityResult<>> Devices::change(Change edit) {
    apply_changes({edit}, known_);
    unwritten_.push_back(std::move(edit));
    // A change made here goes to the files, also when its caller is gone meanwhile.
    co_return co_await shielded(write_unwritten());
}

Task<IdentityResult<>> Devices::write_unwritten(std::optional<Change> addition) {
    const auto turn = co_await turn_.lock();
    // All that waits goes in this write, also what an earlier write failed to keep.
    const std::size_t written = unwritten_.size();
    std::vector<Change> edits = unwritten_;
    if (addition) edits.push_back(*std::move(addition));
    auto filed = co_await blocking([files = files(), revoked = known_.revoked, edits = std::move(edits)] {
        return change_files(files, revoked, edits);
    });
    if (!filed) co_return fail(write_error(filed.error()));
    unwritten_.erase(unwritten_.begin(), unwritten_.begin() + static_cast<std::ptrdiff_t>(written));
    learn(std::move(filed->records), std::move(filed->stamps));
    co_return IdentityResult<>();
}

Task<bool> Devices::read_changes() {
    const auto turn = co_await turn_.lock();
    auto changed =
        co_await blocking([files = files(), seen = seen_] { return read_changed_records(files, seen); });
    if (!changed) co_return false;
    learn(std::move(changed->records), std::move(changed->stamps));
    co_return true;
}

DeviceFiles Devices::files() const {
    return {paired_path_, revoked_path_};
}

void Devices::learn(DeviceRecords filed, DeviceFileStamps stamps) {
    const DeviceRecords before = std::exchange(known_, std::move(filed));
    seen_ = std::move(stamps);
    // A revocation is for good, also one that its file has lost meanwhile.
    known_.revoked.insert(before.revoked.begin(), before.revoked.end());
    apply_changes(unwritten_, known_);
    const auto is_withdrawn = [&](const auto& entry) { return !known_.paired.contains(entry.first); };
    if (std::ranges::any_of(before.paired, is_withdrawn)) on_withdrawal();
}

}  // namespace orva
