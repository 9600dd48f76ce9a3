#pragma once

// A disk of a few kilobytes or megabytes, for tests of what a full disk does. Linux only, and root only.

#include <string_view>

#include "platform/path.h"

namespace orva::test {

/// A tmpfs of `size` ("64k", "8m") mounted at `folder`, which it makes, in a mount namespace of the calling
/// thread's own: only that thread and what it starts see it. Unmounted when it goes; throws when it cannot
/// be made.
class SmallDisk {
public:
    SmallDisk(Path folder, std::string_view size);
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    const Path& folder() const { return folder_; }

private:
    Path folder_;
};

}  // namespace orva::test
