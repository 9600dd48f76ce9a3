#include "core/tool.h"

#include <algorithm>

#include "async/blocking.h"
#include "support/text.h"

namespace orva {
namespace {

using StoppableWork = std::function<ToolOutput(const Json&, const std::stop_token&)>;
using AsyncWork = std::function<Task<ToolOutput>(Json, ToolContext)>;

class FunctionTool final : public Tool {
public:
    FunctionTool(ToolDefinition definition, AsyncWork run)
        : definition_(std::move(definition)), run_(std::move(run)) {}

    ToolDefinition definition() const override { return definition_; }

    Task<ToolOutput> execute(Json arguments, ToolContext context) override {
        return run_(std::move(arguments), std::move(context));
    }

private:
    ToolDefinition definition_;
    AsyncWork run_;
};

Result<std::string> missing_argument(std::string_view key) {
    return fail("Missing required argument: {}", key);
}

}  // namespace

std::unique_ptr<Tool> make_async_tool(ToolDefinition definition, AsyncWork run) {
    return std::make_unique<FunctionTool>(std::move(definition), std::move(run));
}

std::unique_ptr<Tool> make_blocking_tool(ToolDefinition definition,
                                         std::function<ToolOutput(const Json&)> run) {
    return make_blocking_tool(
        std::move(definition),
        [run = std::move(run)](const Json& arguments, const std::stop_token&) { return run(arguments); });
}

std::unique_ptr<Tool> make_blocking_tool(ToolDefinition definition, StoppableWork run) {
    return make_async_tool(std::move(definition), [run = std::move(run)](Json arguments, const ToolContext&) {
        return blocking([run, arguments = std::move(arguments)](const std::stop_token& stop) {
            return run(arguments, stop);
        });
    });
}

Result<std::string> required_string_arg(const Json& arguments, std::string_view key) {
    if (auto text = string_member(arguments, key)) return *std::move(text);
    return missing_argument(key);
}

Result<std::string> required_trimmed_arg(const Json& arguments, std::string_view key) {
    const std::string text = TRY(required_string_arg(arguments, key));
    return is_blank(text) ? missing_argument(key) : std::string(trim(text));
}

Result<Path> required_path_arg(const Json& arguments, std::string_view key) {
    return to_path(TRY(required_string_arg(arguments, key)));
}

bool is_tool_allowed(const std::vector<std::string>& allowed_tools, std::string_view name) {
    return std::ranges::any_of(allowed_tools,
                               [&](const auto& entry) { return entry == "*" || entry == name; });
}

ToolPermission tool_permission(const std::map<std::string, std::string>& tool_permissions,
                               const std::string& name) {
    const auto entry = tool_permissions.find(name);
    if (entry == tool_permissions.end()) return ToolPermission::Auto;
    const std::string& word = entry->second;
    if (word == "deny" || word == "denied") return ToolPermission::Deny;
    return word == "ask" ? ToolPermission::Ask : ToolPermission::Auto;
}

}  // namespace orva
