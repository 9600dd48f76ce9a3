#pragma once

// What each system provides to files.cpp beside its share of files.h. Not for other folders.

#include <chrono>
#include <functional>
#include <span>

#include "platform/files.h"

namespace orva::detail {

/// Fills some of `room` with the bytes from `offset` on, and tells how many: none at the file's end.
IoResult<std::size_t> read_some(const NativeHandle& file, std::uint64_t offset, std::span<char> room);

/// Creates `temporary`, which must not exist, and returns it open once `bytes` are on the disk. While it is
/// open, `remove_if_abandoned` leaves it alone. With `Access::Default` it takes the permissions of
/// `replaced` where that entry itself is a plain file, judged in the folder that its name leads to, and so
/// never those of what a link there leads to.
IoResult<NativeHandle> write_replacement(const Path& temporary, std::string_view bytes, Access access,
                                         const Path& replaced);

/// Removes `temporary` unless a `write_replacement` still holds it open; tells whether it did.
IoResult<bool> remove_if_abandoned(const Path& temporary);

IoResult<> remove_empty_folder(const Path& path);

/// How long a writer waits for its turn on a file before it gives up: far longer than any append takes, and
/// bounded because whoever may read a file can lock it, and hold it for ever.
inline constexpr std::chrono::seconds turn_patience{5};

/// The error of a writer whose turn did not come within `turn_patience`.
IoError turn_not_given();

/// Fills some of the room it is given, past the `filled` bytes already read, and tells how many: none at the
/// end.
using ReadMore = std::function<IoResult<std::size_t>(std::size_t filled, std::span<char> room)>;

/// Up to `count` bytes of `read_more`, taking memory as they arrive, from room for `expected` on.
IoResult<std::string> read_up_to(std::size_t count, std::size_t expected, const ReadMore& read_more);

/// What to read of a file to tell whether it exceeds `limit`: one byte more.
std::size_t past_limit(std::size_t limit);

/// `bytes`, or `TooLarge` when they exceed `limit`.
IoResult<std::string> within_limit(std::string bytes, std::size_t limit);

/// `bytes`, or `InvalidData` unless they are UTF-8.
IoResult<std::string> valid_text(std::string bytes);

}  // namespace orva::detail
