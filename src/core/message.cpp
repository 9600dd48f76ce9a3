/*
 * Converts roles to and from their stored words, and starts messages whose other fields keep their
 * defaults.
 */
#include "core/message.h"

namespace orva {

std::string_view role_name(Role role) {
    switch (role) {
    case Role::System: return "system";
    case Role::User: return "user";
    case Role::Assistant: return "assistant";
    case Role::Tool: return "tool";
    case Role::Error: break;
    }
    return "error";
}

std::optional<Role> parse_role(std::string_view name) {
    // Tries the roles in the JSON table but compares their stored words, so "user" matches and
    // "User" does not.
    for (const Role role : names_of(Tag<Role>{}).values) {
        if (role_name(role) == name) return role;
    }
    return std::nullopt;
}

Message new_system_message(std::string content) {
    return {.role = Role::System, .content = std::move(content)};
}

Message new_user_message(std::string content) {
    return {.role = Role::User, .content = std::move(content)};
}

}  // namespace orva
