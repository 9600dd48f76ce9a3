#pragma once

// The operations are awaited on the event loop and run on the blocking pool, one at a time, so that no
// rename can put a link into a path between its check and its use.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "async/serial_queue.h"
#include "async/task.h"
#include "support/record.h"
#include "workspace/error.h"

namespace orva {

enum class EntryType { Directory, File };

constexpr auto names_of(Tag<EntryType>) {
    return enum_names<EntryType>({{EntryType::Directory, "directory"}, {EntryType::File, "file"}});
}

struct WorkspaceEntry {
    std::string name;
    std::string path;  ///< From the root, with "/" between its components.
    EntryType type = EntryType::File;
    std::uint64_t size = 0;  ///< 0 for a folder.
};

constexpr auto fields_of(Tag<WorkspaceEntry>) {
    return fields("WorkspaceEntry", required("name", &WorkspaceEntry::name),
                  required("path", &WorkspaceEntry::path), required("type", &WorkspaceEntry::type),
                  required("size", &WorkspaceEntry::size));
}

/// The files below `workspace_root`. Every path goes through a `Sandbox`; missing folders on the way to a
/// new name are created.
class WorkspaceFiles {
public:
    /// Takes its largest file from ORVA_MAX_FILE_BYTES, which is read once.
    WorkspaceFiles();

    /// Folders first, then by name. A link that leads nowhere inside the root shows as an empty file.
    Task<WorkspaceResult<std::vector<WorkspaceEntry>>> list(std::string path) const;

    /// UTF-8 text of at most ORVA_MAX_FILE_BYTES.
    Task<WorkspaceResult<std::string>> read(std::string path) const;

    Task<WorkspaceResult<bool>> exists(std::string path) const;

    /// Replaces the file atomically.
    Task<WorkspaceResult<>> write(std::string path, std::string content) const;

    /// One of that type that is there already is left as it is; anything else there is refused.
    Task<WorkspaceResult<>> create(std::string path, EntryType type) const;

    /// A folder goes with all in it; of a link, only the link goes.
    Task<WorkspaceResult<>> remove(std::string path) const;

    /// Never replaces anything.
    Task<WorkspaceResult<>> rename(std::string old_path, std::string new_path) const;

private:
    std::size_t max_file_bytes_;
    std::shared_ptr<SerialQueue> queue_ = std::make_shared<SerialQueue>();
};

}  // namespace orva
