#pragma once

// What each system provides to files.cpp beside its share of files.h. Not for other folders.

#include <span>

#include "platform/files.h"

namespace orva::detail {

/// Fills some of `room` with the bytes from `offset` on, and tells how many: none at the file's end.
IoResult<std::size_t> read_some(const NativeHandle& file, std::uint64_t offset, std::span<char> room);

/// Creates `temporary`, which must not exist, and returns once `bytes` are on the disk. With
/// `Access::Default` it takes the permissions of `replaced`, when there is such a file.
IoResult<> write_replacement(const Path& temporary, std::string_view bytes, Access access,
                             const Path& replaced);

IoResult<> remove_empty_folder(const Path& path);

/// `bytes`, or `InvalidData` unless they are UTF-8.
IoResult<std::string> valid_text(std::string bytes);

}  // namespace orva::detail
