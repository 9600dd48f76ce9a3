#pragma once

// The JSON files that every daemon on one home may change, each of them replaced whole. Belongs to the event
// loop; the disk is touched on the blocking pool. A change reads the file, changes what it read and replaces
// it in one pool job, under a lock that every daemon takes ("NAME.lock" beside the file), so that it starts
// from what any of them wrote last. Each replacement goes through a temporary file of its own, so a reader
// needs no lock, and a kill leaves the old content or the new.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>

#include "async/blocking.h"
#include "async/serial_queue.h"
#include "platform/files.h"
#include "support/record.h"

namespace orva {

struct SharedFileError {
    enum class Step { Read, Parse, Lock, CreateFolder, Write };

    /// The step and the path, with the cause.
    std::string text() const;
    operator std::string() const { return text(); }
    bool is_read() const { return step == Step::Read || step == Step::Parse; }

    Step step;
    Path path;
    std::string cause;  ///< In the words of the system or of the JSON reader.
};

template <class T = void>
using SharedFileResult = Result<T, SharedFileError>;

/// What a change makes of a file that is there but is no `T`: cut short, say, or not UTF-8.
enum class DamagedFile {
    Refused,   ///< The change fails, and the file stays as it is.
    SetAside,  ///< It counts as empty, and is renamed to "NAME.bad" before it is replaced, with a line in the
               ///< log.
};

struct SharedFileOptions {
    Access access = Access::Default;
    DamagedFile damaged = DamagedFile::SetAside;
    /// A file that is there but cannot be read is treated as `damaged` says, rather than fail the change.
    bool unreadable_is_damaged = false;
};

/// Held while a daemon changes the file at `path`.
SharedFileResult<FileLock> lock_shared_file(const Path& path);

/// The text of a file, wiped when it is discarded.
class StoredText {
public:
    /// Nothing when there is no such file; a `Parse` failure when its bytes are no UTF-8.
    static SharedFileResult<std::optional<StoredText>> read(const Path& path);

    explicit StoredText(std::string text) : text_(std::move(text)) {}
    StoredText(StoredText&& other) noexcept : text_(std::exchange(other.text_, {})) {}
    StoredText& operator=(StoredText&&) = delete;
    ~StoredText();

    const std::string& text() const { return text_; }

private:
    std::string text_;
};

/// Nothing when there is no such file. Blocks.
template <class T>
SharedFileResult<std::optional<T>> read_shared_file_now(const Path& path) {
    const auto text = TRY(StoredText::read(path));
    if (!text) return std::nullopt;
    auto value = read_record<T>(text->text());
    if (!value) return fail(SharedFileError{SharedFileError::Step::Parse, path, std::move(value).error()});
    return *std::move(value);
}

/// Nothing when there is no such file.
template <class T>
Task<SharedFileResult<std::optional<T>>> read_shared_file(Path path) {
    return blocking([path = std::move(path)] { return read_shared_file_now<T>(path); });
}

/// Creates the folder if need be, and replaces the file through a temporary file of its own. Blocks.
SharedFileResult<> replace_shared_file_now(const Path& path, std::string_view text, Access access);

/// Nothing to do when there is no such file. Blocks.
SharedFileResult<> remove_shared_file_now(const Path& path);

/// Renames the damaged file to "<name>.bad", where it can still be mended by hand, and logs that. Blocks.
SharedFileResult<> set_shared_file_aside(const Path& path);

/// An empty `T` when there is no such file or it is damaged; an error only when it cannot be read. Blocks.
template <class T>
SharedFileResult<T> read_shared_file_or_empty_now(const Path& path) {
    auto value = read_shared_file_now<T>(path);
    if (!value && value.error().step != SharedFileError::Step::Parse) return fail(std::move(value).error());
    return value && *value ? **std::move(value) : T{};
}

/// `replace_shared_file_now` of `value`, which sets a damaged file aside first, rather than lose it. For
/// those who hold the lock. Blocks.
template <class T>
SharedFileResult<> write_shared_file_now(const Path& path, const T& value, Access access) {
    const auto read = read_shared_file_now<T>(path);
    if (!read && read.error().step == SharedFileError::Step::Parse) TRY(set_shared_file_aside(path));
    return replace_shared_file_now(path, StoredText(to_pretty_text(value)).text(), access);
}

template <class T>
inline constexpr bool is_optional_content = false;
template <class T>
inline constexpr bool is_optional_content<std::optional<T>> = true;

/// One of the files, holding a `T`. Copies share its turns; the failures of the file itself are told as `E`.
/// Where `T` is an optional, nothing stands for no file: a change to nothing removes the file.
template <class T, class E = SharedFileError>
class SharedFile {
public:
    using Failure = std::function<E(const SharedFileError&)>;

    explicit SharedFile(Path path, SharedFileOptions options = {}, Failure failure = {})
        : path_(std::move(path)), options_(options), failure_(std::move(failure)) {
        if constexpr (std::is_same_v<E, SharedFileError>) {
            if (!failure_) failure_ = [](const SharedFileError& error) { return error; };
        }
    }

    const Path& path() const { return path_; }

    /// Nothing when there is no such file. Takes no lock.
    Task<Result<std::optional<T>, E>> read() const {
        return blocking([file = *this] { return file.read_now(); });
    }

    /// `read`, on the calling thread.
    Result<std::optional<T>, E> read_now() const {
        auto value = read_shared_file_now<T>(path_);
        if (!value) return fail(failure_(value.error()));
        return *std::move(value);
    }

    /// `edit` is called on the blocking pool, under the lock, with what the file holds at that moment (an
    /// empty `T` where there is none, or a damaged one that is set aside), and yields a `Result<R, E>`. After
    /// its failure nothing is written, and neither is content that it left as it was; after its success the
    /// new content is on disk when this returns.
    template <class Edit>
    Task<std::invoke_result_t<Edit&, T&>> change(Edit edit) const {
        return blocking([file = *this, edit = std::move(edit)]() mutable { return file.change_now(edit); },
                        queue_);
    }

    /// `change`, on the calling thread: for a change of another file that must not happen without it.
    template <class Edit>
    std::invoke_result_t<Edit&, T&> change_now(Edit& edit) const {
        using Outcome = std::invoke_result_t<Edit&, T&>;
        static_assert(std::is_same_v<typename Outcome::error_type, E>);
        const auto lock = lock_shared_file(path_);
        if (!lock) return fail(failure_(lock.error()));
        auto stored = load();
        if (!stored) return fail(failure_(stored.error()));
        Outcome outcome = edit(stored->content);
        if (!outcome) return outcome;
        if (const auto written = store(*stored); !written) return fail(failure_(written.error()));
        return outcome;
    }

    /// Replaces the whole content.
    Task<Result<void, E>> replace(T content) const {
        return change([content = std::move(content)](T& stored) mutable -> Result<void, E> {
            stored = std::move(content);
            return {};
        });
    }

private:
    /// What a change starts from.
    struct Stored {
        T content{};
        bool damaged = false;
        /// The content as it was read, written as a change would write it; nothing without a file that reads.
        std::optional<StoredText> read_as;
    };

    SharedFileResult<Stored> load() const {
        Stored stored;
        auto read = read_shared_file_now<T>(path_);
        stored.damaged = !read && is_damaged(read.error());
        if (!read && (!stored.damaged || options_.damaged == DamagedFile::Refused)) {
            return fail(std::move(read).error());
        }
        if (read && *read) {
            stored.content = **std::move(read);
            stored.read_as.emplace(to_pretty_text(stored.content));
        }
        return stored;
    }

    bool is_damaged(const SharedFileError& error) const {
        return error.step == SharedFileError::Step::Parse ||
               (options_.unreadable_is_damaged && error.step == SharedFileError::Step::Read);
    }

    /// Sets a damaged file aside first; writes nothing when the content is as it was read. A damaged file
    /// that is removed is not kept.
    SharedFileResult<> store(const Stored& stored) const {
        if constexpr (is_optional_content<T>) {
            if (!stored.content && !stored.read_as && !stored.damaged) return {};
            if (!stored.content) return remove_shared_file_now(path_);
        }
        const StoredText text(to_pretty_text(stored.content));
        if (stored.read_as && stored.read_as->text() == text.text()) return {};
        if (stored.damaged) TRY(set_shared_file_aside(path_));
        return replace_shared_file_now(path_, text.text(), options_.access);
    }

    Path path_;
    SharedFileOptions options_;
    Failure failure_;
    std::shared_ptr<SerialQueue> queue_ = std::make_shared<SerialQueue>();
};

}  // namespace orva
