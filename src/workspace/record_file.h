#pragma once

// The operations are awaited on the event loop and run on the blocking pool. Copies share their turns, and
// so do other daemons on the same home, as `SharedFile` describes.

#include <functional>
#include <vector>

#include "core/shared_file.h"
#include "workspace/error.h"

namespace orva {

/// A JSON file that holds an array of records. A missing file is an empty list; one that does not read as
/// such a list fails every operation, and so is never overwritten.
template <Record T>
class RecordFile {
public:
    using Records = std::vector<T>;

    /// Changes the list and yields the record concerned. After a failure nothing is written.
    using Change = std::function<WorkspaceResult<T>(Records&)>;

    explicit RecordFile(Path path)
        : file_(std::move(path), {.damaged = DamagedFile::Refused}, [](const SharedFileError& error) {
              if (error.is_read()) {
                  return WorkspaceError{WorkspaceError::Kind::Failed, "READ_ERROR",
                                        fmt::format("read failed: {}", error.cause)};
              }
              return WorkspaceError{WorkspaceError::Kind::Failed, "WRITE_ERROR",
                                    fmt::format("write failed: {}", error.cause)};
          }) {}

    const Path& path() const { return file_.path(); }

    Task<WorkspaceResult<Records>> read() const {
        auto records = CO_TRY(co_await file_.read());
        co_return std::move(records).value_or(Records());
    }

    /// `change` is called on the blocking pool.
    Task<WorkspaceResult<T>> update(Change change) const { return file_.change(std::move(change)); }

    Task<WorkspaceResult<T>> append(T record) const {
        return update(
            [record = std::move(record)](Records& records) { return records.emplace_back(record); });
    }

private:
    SharedFile<Records, WorkspaceError> file_;
};

}  // namespace orva
