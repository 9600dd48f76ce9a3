#pragma once

// The turns of a conversation, as the engine, the session store and the other bodies exchange them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/record.h"

namespace orva {

enum class Role { System, User, Assistant, Tool, Error };

/// The JSON form. The odd case of "error" is what peers and front ends know.
constexpr auto names_of(Tag<Role>) {
    return enum_names<Role>({{Role::System, "System"},
                             {Role::User, "User"},
                             {Role::Assistant, "Assistant"},
                             {Role::Tool, "Tool"},
                             {Role::Error, "error"}});
}

/// The role as a plain lower-case word, as it is stored.
[[nodiscard]] std::string_view role_name(Role role);

/// The role with exactly that `role_name`.
[[nodiscard]] std::optional<Role> parse_role(std::string_view name);

/// The model's request to run a tool.
struct ToolCall {
    std::string id;
    std::string name;
    Json arguments;  ///< Normally an object, but may be any value.

    bool operator==(const ToolCall&) const = default;
};

constexpr auto fields_of(Tag<ToolCall>) {
    return fields("ToolCall", required("id", &ToolCall::id), required("name", &ToolCall::name),
                  required("arguments", &ToolCall::arguments));
}

/// One turn of a conversation.
struct Message {
    Role role = Role::User;
    std::string content;
    std::string reasoning;
    std::optional<std::vector<ToolCall>> tool_calls;  ///< An empty list comes back from the store absent.
    std::optional<std::string> tool_call_id;          ///< On a tool's result, the call that it answers.
    std::optional<std::uint32_t> tokens;

    bool operator==(const Message&) const = default;
};

constexpr auto fields_of(Tag<Message>) {
    return fields("Message", required("role", &Message::role), required("content", &Message::content),
                  defaulted("reasoning", &Message::reasoning),
                  defaulted("tool_calls", &Message::tool_calls).omit_if_absent(),
                  defaulted("tool_call_id", &Message::tool_call_id).omit_if_absent(),
                  defaulted("tokens", &Message::tokens).omit_if_absent());
}

[[nodiscard]] Message new_system_message(std::string content);
[[nodiscard]] Message new_user_message(std::string content);

}  // namespace orva
