#include "identity/devices.h"

#include <algorithm>

#include "core/folders.h"

namespace orva {
namespace {

IdentityError write_error(const JsonFileError& error) {
    return IdentityError::internal("DEVICES_WRITE", error.cause);
}

}  // namespace

Task<std::optional<DeviceInfo>> find_filed_device(std::string token_hash) {
    const auto devices = co_await read_json_file<std::vector<DeviceInfo>>(devices_path());
    if (!devices || !*devices) co_return std::nullopt;
    for (const DeviceInfo& device : **devices) {
        if (device.token_hash == token_hash) co_return device;
    }
    co_return std::nullopt;
}

Devices::Devices() : paired_file_(devices_path()), revoked_file_(revoked_devices_path()) {}

Task<> Devices::load() {
    for (std::string& hash : co_await revoked_file_.read_or_empty()) revoked_.insert(std::move(hash));
    for (const DeviceInfo& device : co_await paired_file_.read_or_empty()) {
        if (!is_revoked(device.token_hash)) paired_[device.token_hash] = device;
    }
}

const DeviceInfo* Devices::find(const std::string& token_hash) const {
    const auto found = paired_.find(token_hash);
    return found == paired_.end() ? nullptr : &found->second;
}

std::vector<DeviceInfo> Devices::list(const Profile& viewer) const {
    std::vector<DeviceInfo> visible;
    for (const auto& [hash, device] : paired_) {
        if (!viewer || device.user_fp == viewer) visible.push_back(device);
    }
    std::ranges::sort(visible, {}, &DeviceInfo::created_at);
    return visible;
}

Task<IdentityResult<>> Devices::add(DeviceInfo device) {
    paired_[device.token_hash] = device;
    co_return co_await save_devices();
}

Task<IdentityResult<>> Devices::revoke(std::string token_hash, Profile caller) {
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
    co_return co_await revoke_each(list(user_fp));
}

Task<IdentityResult<>> Devices::forget_all() {
    paired_.clear();
    co_return co_await save_devices();
}

Task<IdentityResult<>> Devices::revoke_each(std::vector<DeviceInfo> devices) {
    if (devices.empty()) co_return IdentityResult<>();
    for (const DeviceInfo& device : devices) {
        paired_.erase(device.token_hash);
        revoked_.insert(device.token_hash);
    }
    // The hashes go first: after a kill between the two, `load` leaves their devices out.
    const auto hashes_saved = co_await save_revoked();
    const auto devices_saved = co_await save_devices();
    co_return hashes_saved ? devices_saved : hashes_saved;
}

Task<IdentityResult<>> Devices::save_devices() {
    const auto turn = co_await paired_file_.lock();
    co_return (co_await paired_file_.write(turn, list(std::nullopt))).map_error(write_error);
}

Task<IdentityResult<>> Devices::save_revoked() {
    const auto turn = co_await revoked_file_.lock();
    co_return (co_await revoked_file_.write(turn, {revoked_.begin(), revoked_.end()})).map_error(write_error);
}

}  // namespace orva
