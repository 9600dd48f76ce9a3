#pragma once

#include <cstdint>
#include <string>

#include "platform/files.h"

namespace orva {

/// Reads a file that another process appends to. Blocks.
class LogTail {
public:
    explicit LogTail(FileReader file) : file_(std::move(file)) {}

    /// The next stretch of text, with invalid bytes as U+FFFD; empty when nothing has been added. A
    /// character that is only partly there is left for a later call.
    std::string read_more();

private:
    FileReader file_;
    std::uint64_t offset_ = 0;
};

/// Prints the file, and then whatever is added to it. Returns only when there is no file to read, or
/// nobody left to print to.
Result<> follow_log(const Path& path);

}  // namespace orva
