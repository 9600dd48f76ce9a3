#pragma once

// The operations are awaited on the event loop and run on the blocking pool, one at a time. Copies share
// that turn-taking.

#include <functional>
#include <memory>
#include <vector>

#include "async/blocking.h"
#include "async/serial_queue.h"
#include "platform/files.h"
#include "support/record.h"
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

    explicit RecordFile(Path path) : path_(std::move(path)) {}

    const Path& path() const { return path_; }

    Task<WorkspaceResult<Records>> read() const {
        return blocking([path = path_] { return load(path); }, queue_);
    }

    /// `change` is called on the blocking pool.
    Task<WorkspaceResult<T>> update(Change change) const {
        return blocking([path = path_, change = std::move(change)] { return rewrite(path, change); }, queue_);
    }

    Task<WorkspaceResult<T>> append(T record) const {
        return update(
            [record = std::move(record)](Records& records) { return records.emplace_back(record); });
    }

private:
    static WorkspaceResult<Records> load(const Path& path) {
        const auto text = read_text_file(path);
        if (!text && text.error().not_found()) return Records();
        auto records = text ? read_record<Records>(*text) : Result<Records>(fail(text.error().text()));
        if (records) return *std::move(records);
        return workspace_failure(WorkspaceError::Kind::Failed, "READ_ERROR", "read failed: {}",
                                 records.error());
    }

    static WorkspaceResult<T> rewrite(const Path& path, const Change& change) {
        Records records = TRY(load(path));
        T changed = TRY(change(records));
        const auto written = write_file_atomically(path, to_pretty_text(records), {.create_folders = true});
        if (written) return changed;
        return workspace_failure(WorkspaceError::Kind::Failed, "WRITE_ERROR", "write failed: {}",
                                 written.error());
    }

    Path path_;
    std::shared_ptr<SerialQueue> queue_ = std::make_shared<SerialQueue>();
};

}  // namespace orva
