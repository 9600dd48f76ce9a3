#pragma once

// The store behind every identity file. Belongs to the event loop; the disk is touched on the pool. A file
// is only ever replaced whole, so a reader needs no lock, and a kill leaves the old content or the new.

#include <optional>
#include <string>

#include "async/blocking.h"
#include "async/mutex.h"
#include "identity/keys.h"
#include "platform/files.h"

namespace orva {

struct JsonFileError {
    enum class Step { Read, Parse, CreateFolder, Write };

    /// The step and the path, with the cause.
    std::string text() const;
    operator std::string() const { return text(); }

    Step step;
    Path path;
    std::string cause;  ///< In the words of the system or of the JSON reader.
};

template <class T = void>
using JsonFileResult = Result<T, JsonFileError>;

namespace detail {

JsonFileResult<SecretText> read_secret_text(const Path& path);
JsonFileResult<> replace_json_text(const Path& path, const SecretText& content, Access access);

/// Whether the file is there and its text is no `T`: cut short, say, or not UTF-8.
template <class T>
bool is_damaged(const Path& path) {
    if (!path_exists(path)) return false;
    auto text = read_text_file(path);
    if (!text) return text.error().kind == IoError::Kind::InvalidData;
    const SecretText content{*std::move(text)};
    return !read_record<T>(content.text).has_value();
}

/// Renames the damaged file to "<name>.bad", where it can still be mended by hand, and logs that.
JsonFileResult<> set_aside(const Path& path);

}  // namespace detail

/// Nothing when there is no such file. Blocks.
template <class T>
JsonFileResult<std::optional<T>> read_json_file_now(const Path& path) {
    if (!path_exists(path)) return std::nullopt;
    auto value = read_record<T>(TRY(detail::read_secret_text(path)).text);
    if (!value) return fail(JsonFileError{JsonFileError::Step::Parse, path, std::move(value).error()});
    return *std::move(value);
}

/// An empty `T` when there is no such file or it is damaged; an error only when it cannot be read. Blocks.
template <class T>
JsonFileResult<T> read_json_file_or_empty_now(const Path& path) {
    auto value = read_json_file_now<T>(path);
    if (!value && !detail::is_damaged<T>(path)) return fail(std::move(value).error());
    return value && *value ? **std::move(value) : T{};
}

/// Creates the folder if need be, and sets a damaged file aside rather than lose it. Blocks.
template <class T>
JsonFileResult<> write_json_file_now(const Path& path, const T& value, Access access) {
    if (detail::is_damaged<T>(path)) TRY(detail::set_aside(path));
    return detail::replace_json_text(path, {to_pretty_text(value)}, access);
}

/// Nothing when there is no such file.
template <class T>
Task<JsonFileResult<std::optional<T>>> read_json_file(Path path) {
    return blocking([path = std::move(path)] { return read_json_file_now<T>(path); });
}

/// A file with one writer at a time.
template <class T>
class JsonFile {
public:
    using Turn = AsyncMutex::Guard;

    explicit JsonFile(Path path, Access access = Access::Default) : path_(std::move(path)), access_(access) {}

    /// An empty `T` when the file is missing, unreadable or invalid.
    Task<T> read_or_empty() const {
        auto value = co_await read_json_file<T>(path_);
        co_return value && *value ? **std::move(value) : T{};
    }

    /// To be held from before the read to after the write.
    Task<Turn> lock() { return mutex_.lock(); }

    /// Nothing when there is no such file.
    Task<JsonFileResult<std::optional<T>>> read() const { return read_json_file<T>(path_); }

    /// Creates the folder if need be. The content is on disk when this returns. A damaged file is set aside
    /// first, rather than lost.
    Task<JsonFileResult<>> write(const Turn&, T value) {
        return blocking([path = path_, access = access_, value = std::move(value)] {
            return write_json_file_now(path, value, access);
        });
    }

    const Path& path() const { return path_; }

private:
    Path path_;
    Access access_;
    AsyncMutex mutex_;
};

}  // namespace orva
