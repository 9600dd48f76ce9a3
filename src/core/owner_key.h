#pragma once

// A session's owner key says whose it is: "owner", "user:…", "device:…" or "guest:…".

#include <optional>
#include <string>

namespace orva {

[[nodiscard]] inline bool is_guest_key(const std::optional<std::string>& owner_key) {
    return owner_key && owner_key->starts_with("guest:");
}

[[nodiscard]] inline bool is_device_key(const std::optional<std::string>& owner_key) {
    return owner_key && owner_key->starts_with("device:");
}

/// The fingerprint in a user's key; nothing for any other key.
[[nodiscard]] inline std::optional<std::string> user_fingerprint(
    const std::optional<std::string>& owner_key) {
    constexpr std::string_view prefix = "user:";
    if (!owner_key || !owner_key->starts_with(prefix)) return std::nullopt;
    return owner_key->substr(prefix.size());
}

}  // namespace orva
