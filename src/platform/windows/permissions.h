#pragma once

#include <optional>

#include "platform/files.h"
#include "platform/windows/system_call.h"

namespace orva::windows {

/// Who may open a file or folder, in the form that the call which creates it takes.
class Permissions {
public:
    /// What is created in a private folder is private too.
    static IoResult<Permissions> of(Access access);

    /// Those of the entry `path` itself; nothing when it is a link or no plain file, when there is none, or
    /// when its file system has no permissions.
    static std::optional<Permissions> of_file(const Path& path);

    /// Valid for as long as this object is.
    SECURITY_ATTRIBUTES* attributes() { return &attributes_; }

private:
    explicit Permissions(PSECURITY_DESCRIPTOR descriptor)
        : descriptor_(descriptor), attributes_{sizeof attributes_, descriptor, FALSE} {}

    LocalMemory<void> descriptor_;
    SECURITY_ATTRIBUTES attributes_;
};

/// Whether the owner of the open file is this user, or the Administrators group while the user is one of
/// them. The handle needs `READ_CONTROL`.
bool owned_by_this_user(const NativeHandle& file);

}  // namespace orva::windows
