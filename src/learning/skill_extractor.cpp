/*
 * Makes one skill from a turn without asking a model. The words of the turn pick a fixed kind,
 * which gives the skill its name and pattern, and the tool calls give its list of tools. Every
 * turn gets a skill, since the last kind stands for text that matches no keyword.
 */
#include <algorithm>

#include "learning/analysers.h"
#include "support/text.h"
#include "support/time.h"

namespace orva {
namespace {

// `name` becomes the skill's pattern, `display_name` goes into its description, and `skill_name`
// names its file, so it must keep to the characters that the store accepts. Turns of one kind
// share that file.
struct PatternKind {
    std::string_view name;
    std::string_view display_name;
    std::string_view skill_name;
    std::vector<std::string_view> keywords;
};

/// The first kind with a keyword in the text, or else the last.
const PatternKind& kind_of(std::string_view text) {
    // The order decides between kinds: "write a fix" is a BugFix, though "write" belongs to the
    // next one. Keywords are in lower case because `extract_skill` lowers the text first.
    static const PatternKind kinds[] = {
        {"BugFix", "bug_fix", "bug_fix_workflow", {"fix", "bug", "error", "crash"}},
        {"CodeGeneration", "code_generation", "code_generation", {"write", "create", "generate"}},
        {"FileOperation", "file_operation", "file_operation", {"read", "edit file"}},
        {"WebSearch", "web_search", "web_search", {"search", "find", "look up"}},
        {"Unknown", "unknown", "general_turn", {}},
    };
    // The search stops before the last kind, so finding nothing returns an iterator to that kind,
    // which may be dereferenced. The catch-all must therefore stay last.
    return *std::find_if(std::begin(kinds), std::end(kinds) - 1, [&](const PatternKind& kind) {
        return std::ranges::any_of(kind.keywords, [&](auto keyword) { return contains(text, keyword); });
    });
}

// Each tool once, in the order of first calls: read, edit, read gives read, edit. The count in the
// description is thus of different tools.
std::vector<std::string> tools_called(std::span<const Message> messages) {
    std::vector<std::string> names;
    for (const Message& message : messages) {
        if (!message.tool_calls) continue;
        for (const ToolCall& call : *message.tool_calls) {
            if (std::ranges::find(names, call.name) == names.end()) names.push_back(call.name);
        }
    }
    return names;
}

/// What was said and done in the turn. The system prompt's words ("write", "error") are the same after
/// every turn, and would name them all alike.
bool is_of_the_turn(const Message& message) {
    return message.role == Role::User || message.role == Role::Assistant || message.role == Role::Tool;
}

}  // namespace

Skill extract_skill(std::span<const Message> messages, const std::string& session_id) {
    std::string text;
    for (const Message& message : messages) {
        // The blank keeps the end of one message and the start of the next from forming a keyword,
        // as "cra" and "sh" would.
        if (is_of_the_turn(message)) text += to_lower(message.content) + ' ';
    }

    const PatternKind& kind = kind_of(text);
    const std::vector<std::string> tools = tools_called(messages);
    return {.name = std::string(kind.skill_name),
            .description = fmt::format("Pattern: {} with {} tools", kind.display_name, tools.size()),
            .pattern = std::string(kind.name),
            .tools = tools,
            .source = session_id,
            .created = unix_seconds(),
            .confidence = 0.5F};
}

}  // namespace orva
