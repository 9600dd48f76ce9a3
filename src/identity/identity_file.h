#pragma once

// The identity's files are shared by every daemon on the home, as `SharedFile` describes.

#include <functional>
#include <string_view>

#include "core/shared_file.h"
#include "identity/error.h"

namespace orva {

template <class T>
using IdentityFile = SharedFile<T, IdentityError>;

/// A failure to read the file is told under `read_code`, any other under `write_code`.
inline std::function<IdentityError(const SharedFileError&)> identity_failure(std::string_view read_code,
                                                                             std::string_view write_code) {
    return [=](const SharedFileError& error) {
        return IdentityError::internal(error.is_read() ? read_code : write_code, error.text());
    };
}

}  // namespace orva
