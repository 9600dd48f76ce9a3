#pragma once

// The files by which running daemons are found. A daemon that is killed leaves its file behind, so a record
// counts only once `is_our_daemon` confirms it. Every call blocks.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/process.h"

namespace orva {

/// "pid:port:exe:start_time:storage". Older files have only the first field or two.
struct PidFileInfo {
    ProcessId pid = 0;
    std::uint16_t port = 0;
    std::string exe = {};
    std::optional<std::uint64_t> start_time = {};
    std::string storage = "unknown";

    bool operator==(const PidFileInfo&) const = default;
};

/// Where a detached daemon's output goes.
Path log_file_path();

Path pid_file_path(std::uint16_t port);

/// In the folder's order, the older `orvad.pid` included.
std::vector<Path> list_pid_files();

/// Nothing unless the file can be read and begins with a process id.
std::optional<PidFileInfo> read_pid_file(const Path& path);

/// Records this process at `path` as serving `port`.
IoResult<> write_pid_file(const Path& path, std::uint16_t port, std::string_view storage);

/// Whether the record names a live daemon of this program, and not some heir to its process id.
bool is_our_daemon(const PidFileInfo& info);

}  // namespace orva
