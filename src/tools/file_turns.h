#pragma once

// The file tools take turns on each file, so that what one of them does to a file is one step that no
// other's step on that file overlaps with: a read, change and write of the whole file is never mixed with
// another, and a read never finds a file half written. Other programs are not held back, and the file is
// still changed in place. Loop thread only.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "async/blocking.h"
#include "async/keyed_mutex.h"
#include "async/shield.h"
#include "core/tool.h"

namespace orva {

/// The turns of every file in the daemon.
KeyedMutex& file_turns();

/// The names by which the turns of `files` go: each absolute, with the links, "." and ".." of the part of
/// it that exists resolved, and for a file that exists its identity too, which its hard links share. Blocks.
std::vector<std::string> turn_names(const std::vector<Path>& files);

/// Runs `job` on the pool once it is the turn of all the files of `names`, as `turn_names` gives them. The
/// turn ends when the job does, also when the caller stops waiting for it sooner.
template <class Job>
Task<detail::JobResult<Job>> blocking_in_turn(std::vector<std::string> names, Job job) {
    auto turn = co_await file_turns().lock(std::move(names));
    co_return co_await shielded([](KeyedMutex::Guard, Job work) -> Task<detail::JobResult<Job>> {
        co_return co_await blocking(std::move(work));
    }(std::move(turn), std::move(job)));
}

using FilesOf = std::function<std::vector<Path>(const Json& arguments)>;
using FileWork = std::function<ToolOutput(const Json& arguments)>;

/// A tool that is one plain function of its arguments, run on the blocking pool in the turn of the files
/// that `files`, run there too, finds in them. A call that names none runs at once.
[[nodiscard]] std::unique_ptr<Tool> make_file_tool(ToolDefinition definition, FilesOf files, FileWork run);

/// The file that the argument `file_path` names, or none.
std::vector<Path> file_path_arg(const Json& arguments);

}  // namespace orva
