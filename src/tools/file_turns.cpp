#include "tools/file_turns.h"

#include "platform/environment.h"
#include "platform/files.h"

namespace orva {
namespace {

/// What does not exist yet is named as it will be once it does: by the folder that holds it, resolved.
std::string turn_name(const Path& file) {
    const auto here = current_folder();
    Path existing = file.is_relative() && here ? *here / file : file;
    Path rest;
    for (; existing.has_relative_path(); existing = existing.parent_path()) {
        if (const auto resolved = canonical_path(existing)) {
            existing = *resolved;
            break;
        }
        rest = rest.empty() ? existing.filename() : existing.filename() / rest;
    }
    // A path ended by a separator would be another name: `/` adds one for an empty `rest`.
    return to_utf8((rest.empty() ? existing : existing / rest).lexically_normal());
}

/// One call: the files are found, and the work is done, on the pool. Takes its own copies, since a
/// coroutine outlives the call that started it.
Task<ToolOutput> run_in_turn(FilesOf files, FileWork run, Json arguments, ToolContext) {
    const auto call = std::make_shared<const Json>(std::move(arguments));
    auto names = co_await blocking([files = std::move(files), call] { return turn_names(files(*call)); });
    co_return co_await blocking_in_turn(std::move(names),
                                        [run = std::move(run), call] { return run(*call); });
}

}  // namespace

KeyedMutex& file_turns() {
    static KeyedMutex turns;
    return turns;
}

std::vector<std::string> turn_names(const std::vector<Path>& files) {
    std::vector<std::string> names;
    for (const Path& file : files) {
        names.push_back(turn_name(file));
        // A file with several hard links is one file under each of its paths. The NUL keeps this name
        // apart from every path; files of two volumes that share a number only wait for each other, and
        // a volume that numbers no file gives 0.
        const auto info = file_info(file);
        if (info && info->id != 0) names.push_back(fmt::format("{}file {}", '\0', info->id));
    }
    return names;
}

std::unique_ptr<Tool> make_file_tool(ToolDefinition definition, FilesOf files, FileWork run) {
    return make_async_tool(std::move(definition),
                           std::bind_front(run_in_turn, std::move(files), std::move(run)));
}

std::vector<Path> file_path_arg(const Json& arguments) {
    const auto path = required_path_arg(arguments, "file_path");
    return path ? std::vector{*path} : std::vector<Path>();
}

}  // namespace orva
