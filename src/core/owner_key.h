#pragma once

// A session's owner key says whose it is: "owner", "user:…", "device:…" or "guest:…".

#include <optional>
#include <string>
#include <string_view>

namespace orva {

/// The key of what belongs to the owner of the body.
inline constexpr const char* body_owner_key = "owner";
/// The key of what another body of the cluster made.
inline constexpr const char* node_owner_key = "node";

namespace detail {

inline constexpr std::string_view user_key_prefix = "user:";
inline constexpr std::string_view device_key_prefix = "device:";
inline constexpr std::string_view guest_key_prefix = "guest:";

}  // namespace detail

[[nodiscard]] inline std::string user_owner_key(std::string_view fingerprint) {
    return std::string(detail::user_key_prefix).append(fingerprint);
}

[[nodiscard]] inline std::string device_owner_key(std::string_view token_hash) {
    return std::string(detail::device_key_prefix).append(token_hash);
}

[[nodiscard]] inline std::string guest_owner_key(std::string_view id) {
    return std::string(detail::guest_key_prefix).append(id);
}

[[nodiscard]] inline bool is_guest_key(const std::optional<std::string>& owner_key) {
    return owner_key && owner_key->starts_with(detail::guest_key_prefix);
}

[[nodiscard]] inline bool is_device_key(const std::optional<std::string>& owner_key) {
    return owner_key && owner_key->starts_with(detail::device_key_prefix);
}

/// Whether a session with this key may reach every other session: one of the body's owner, of another body,
/// or one made while authentication was off, which has no key.
[[nodiscard]] inline bool owns_every_session(const std::optional<std::string>& owner_key) {
    return !owner_key || *owner_key == body_owner_key || *owner_key == node_owner_key;
}

/// Whether two sessions belong to the same caller. The body's owner's have its key, or none.
[[nodiscard]] inline bool same_owner(const std::optional<std::string>& first,
                                     const std::optional<std::string>& second) {
    return first.value_or(body_owner_key) == second.value_or(body_owner_key);
}

/// The fingerprint in a user's key; nothing for any other key.
[[nodiscard]] inline std::optional<std::string> user_fingerprint(
    const std::optional<std::string>& owner_key) {
    if (!owner_key || !owner_key->starts_with(detail::user_key_prefix)) return std::nullopt;
    return owner_key->substr(detail::user_key_prefix.size());
}

}  // namespace orva
