#pragma once

// How the platform layer reports a failed system call: as a value whose kind callers can test in the same
// way on every system, and whose text can be shown as it stands. Any thread.

#include <string>

#include <fmt/format.h>

#include "support/result.h"

namespace orva {

/// A failed call to the operating system.
struct IoError {
    enum class Kind {
        NotFound,
        PermissionDenied,
        AlreadyExists,
        NotADirectory,
        IsADirectory,
        DirectoryNotEmpty,
        InvalidInput,  ///< An argument that the system cannot be given, such as a text with a NUL.
        InvalidData,   ///< A text file that is not UTF-8.
        TooLarge,
        AddressUnavailable,  ///< A network address that is not one of this machine's.
        LeadsOutside,        ///< A link that leads out of the folder that a lookup is kept to, or nowhere.
        Other,
    };

    Kind kind = Kind::Other;
    std::string message;
    int code = 0;  ///< The system's error number; 0 when the refusal is our own.

    /// From `errno` on POSIX, from `GetLastError()` on Windows.
    static IoError from_os(int code);

    bool not_found() const { return kind == Kind::NotFound; }

    /// Nothing is at the path: it is missing, or what should be a folder on the way to it is not one.
    bool nothing_at_path() const { return not_found() || kind == Kind::NotADirectory; }

    /// "No such file or directory (os error 2)", or the bare message when there is no code.
    std::string text() const { return code == 0 ? message : fmt::format("{} (os error {})", message, code); }

    /// Lets `TRY` pass the error on from a function whose own errors are texts.
    operator std::string() const { return text(); }
};

template <class T = void>
using IoResult = Result<T, IoError>;

}  // namespace orva

template <>
struct fmt::formatter<orva::IoError> : fmt::formatter<fmt::string_view> {
    auto format(const orva::IoError& error, format_context& context) const {
        return formatter<string_view>::format(error.text(), context);
    }
};
