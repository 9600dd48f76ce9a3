#pragma once

// What a history says that the file tools were asked to do. Nothing here does I/O.

#include <optional>
#include <string>
#include <vector>

#include "core/message.h"

namespace orva {

struct FileChange {
    std::string file;                   ///< As the call names it.
    std::optional<std::string> before;  ///< Absent when the call does not record it.
    std::string after;

    bool operator==(const FileChange&) const = default;
};

constexpr auto fields_of(Tag<FileChange>) {
    return fields("FileChange", required("after", &FileChange::after),
                  nullable("before", &FileChange::before), required("file", &FileChange::file));
}

/// Of an `edit` call that has all its texts; nothing for any other call.
std::optional<FileChange> requested_edit(const ToolCall& call);

/// In the order of the calls, failed ones included. A patch gives one for each file whose lines it changes.
std::vector<FileChange> list_file_changes(const std::vector<Message>& history);

}  // namespace orva
