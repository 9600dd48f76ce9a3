/*
 * Does the disk work behind the shared JSON files and reports each failure with its step, path and
 * cause. The step also steers the callers: `Parse` marks a damaged file, which a change may set
 * aside, while `Read` normally ends the change. Only `lock_shared_file` takes the lock; the
 * functions that replace, remove or rename rely on their caller to hold it.
 */
#include "core/shared_file.h"

#include "support/crypto.h"
#include "support/log.h"

namespace orva {

using Step = SharedFileError::Step;

std::string SharedFileError::text() const {
    switch (step) {
    case Step::Read: return fmt::format("no se pudo leer {}: {}", path, cause);
    case Step::Parse: return fmt::format("{} corrupto: {}", path, cause);
    case Step::Lock: return fmt::format("no se pudo bloquear {}: {}", path, cause);
    case Step::CreateFolder: return fmt::format("no se pudo crear {}: {}", path, cause);
    case Step::Write: return fmt::format("no se pudo escribir {}: {}", path, cause);
    }
    return cause;
}

SharedFileResult<FileLock> lock_shared_file(const Path& path) {
    // The devices' lock has always been named so, and daemons of an older version still take it.
    const Path lock = Path(path).concat(".lock");
    // The lock file lies in the same folder, which must therefore exist before even the first
    // change can lock.
    if (const auto created = create_folders(path.parent_path()); !created) {
        return fail(SharedFileError{Step::CreateFolder, path.parent_path(), created.error()});
    }
    auto acquired = FileLock::acquire(lock);
    if (!acquired) return fail(SharedFileError{Step::Lock, lock, acquired.error()});
    return *std::move(acquired);
}

SharedFileResult<std::optional<StoredText>> StoredText::read(const Path& path) {
    auto text = read_text_file(path);
    if (text) return StoredText(*std::move(text));
    // A missing file is a success that holds nothing, so callers can tell it from a failure.
    if (text.error().not_found()) return std::nullopt;
    // Bytes that are no text are a damaged file, as much as a cut one.
    const Step step = text.error().kind == IoError::Kind::InvalidData ? Step::Parse : Step::Read;
    return fail(SharedFileError{step, path, text.error()});
}

StoredText::~StoredText() {
    wipe(text_);
}

SharedFileResult<> replace_shared_file_now(const Path& path, std::string_view text, Access access) {
    if (const auto created = create_folders(path.parent_path()); !created) {
        return fail(SharedFileError{Step::CreateFolder, path.parent_path(), created.error()});
    }
    if (const auto written = write_file_atomically(path, text, {.access = access}); !written) {
        return fail(SharedFileError{Step::Write, path, written.error()});
    }
    return {};
}

SharedFileResult<> remove_shared_file_now(const Path& path) {
    // A file that is already gone counts as removed.
    if (const auto removed = remove_file(path); !removed && !removed.error().nothing_at_path()) {
        return fail(SharedFileError{Step::Write, path, removed.error()});
    }
    return {};
}

SharedFileResult<> set_shared_file_aside(const Path& path) {
    // The ending is added to the whole name: "a.json" becomes "a.json.bad".
    const Path aside = Path(path).concat(".bad");
    // Afterwards nothing is left at `path` until the caller writes the new content.
    if (const auto renamed = rename_replacing(path, aside); !renamed) {
        return fail(SharedFileError{Step::Write, aside, renamed.error()});
    }
    log_error("[identity] {} estaba dañado: se guarda aparte como {}", path, aside);
    return {};
}

}  // namespace orva
