#pragma once

// Tools are made, called and destroyed on the event loop.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "async/task.h"
#include "platform/path.h"
#include "support/json.h"
#include "support/result.h"

namespace orva {

/// What a tool tells the model about itself.
struct ToolDefinition {
    std::string name;
    std::string description;
    Json parameters;  ///< A JSON schema; see core/tool_schema.h.
};

/// Which session calls a tool, and under what policy.
struct ToolContext {
    std::string session_id;
    std::vector<std::string> allowed_tools{"*"};
    std::map<std::string, std::string> tool_permissions;
    std::optional<std::string> owner_key;
};

/// The outcome of one call, as the engine and the front ends see it.
struct ToolResult {
    std::string tool_call_id;
    std::string output;  ///< What the model reads: the result, or the failure's message.
    std::uint64_t duration_ms = 0;
    bool is_error = false;
};

/// The text that the model reads, as a success or as a failure.
using ToolOutput = Result<std::string>;

/// Ends an output that was cut short, so that the model knows there was more.
inline constexpr std::string_view truncation_note = "\n\n[truncated]";

/// An action that an agent can take. The registry adds the call's id and duration to what it yields.
class Tool {
public:
    virtual ~Tool() = default;

    /// Asked for once, at registration.
    [[nodiscard]] virtual ToolDefinition definition() const = 0;

    /// `arguments` is whatever the model sent, not always an object. Calls may overlap, and may be
    /// cancelled at any wait.
    virtual Task<ToolOutput> execute(Json arguments, ToolContext context) = 0;
};

/// A tool that is one coroutine. Whatever `run` holds lives as long as the tool.
[[nodiscard]] std::unique_ptr<Tool> make_async_tool(ToolDefinition definition,
                                                    std::function<Task<ToolOutput>(Json, ToolContext)> run);

/// A tool that is one plain function of its arguments, run on the blocking pool.
[[nodiscard]] std::unique_ptr<Tool> make_blocking_tool(ToolDefinition definition,
                                                       std::function<ToolOutput(const Json& arguments)> run);

/// The same for long work, which learns from `stop` that nobody waits for it any more.
[[nodiscard]] std::unique_ptr<Tool> make_blocking_tool(
    ToolDefinition definition,
    std::function<ToolOutput(const Json& arguments, const std::stop_token& stop)> run);

/// The string member `key`; anything else fails with "Missing required argument: {key}".
[[nodiscard]] Result<std::string> required_string_arg(const Json& arguments, std::string_view key);

/// `required_string_arg` without white space at its ends; a blank one counts as missing.
[[nodiscard]] Result<std::string> required_trimmed_arg(const Json& arguments, std::string_view key);

/// `required_string_arg` made into a path.
[[nodiscard]] Result<Path> required_path_arg(const Json& arguments, std::string_view key);

/// Whether the list holds `name` or "*".
[[nodiscard]] bool is_tool_allowed(const std::vector<std::string>& allowed_tools, std::string_view name);

enum class ToolPermission { Auto, Ask, Deny };

/// What an agent's policy says of a tool: "deny" or "denied", "ask", and `Auto` for any other word or none.
[[nodiscard]] ToolPermission tool_permission(const std::map<std::string, std::string>& tool_permissions,
                                             const std::string& name);

}  // namespace orva
