#pragma once

// The routes of the file sandbox, below "/api/v1/files".

#include <optional>
#include <string>
#include <vector>

#include "bridge/state.h"
#include "bridge/workspace_query.h"
#include "bridge/workspace_reply.h"
#include "net/extractors.h"

namespace orva {

struct FileListQuery {
    std::string path;
};

constexpr auto fields_of(Tag<FileListQuery>) {
    return fields("FileListQuery", defaulted("path", &FileListQuery::path));
}

struct FileQuery {
    std::string path;
};

constexpr auto fields_of(Tag<FileQuery>) {
    return fields("FileQuery", required("path", &FileQuery::path));
}

struct FileWriteParams {
    std::string path;
    std::string content;
};

constexpr auto fields_of(Tag<FileWriteParams>) {
    return fields("FileWriteParams", required("path", &FileWriteParams::path),
                  required("content", &FileWriteParams::content));
}

struct FileCreateParams {
    std::string path;
    std::optional<std::string> type;  ///< "directory" for a folder; anything else is a file.
};

constexpr auto fields_of(Tag<FileCreateParams>) {
    return fields("FileCreateParams", required("path", &FileCreateParams::path),
                  nullable("type", &FileCreateParams::type));
}

struct FileRenameParams {
    std::string old_path;
    std::string new_path;
};

constexpr auto fields_of(Tag<FileRenameParams>) {
    return fields("FileRenameParams", required("old_path", &FileRenameParams::old_path).alias("oldPath"),
                  required("new_path", &FileRenameParams::new_path).alias("newPath"));
}

Task<WorkspaceResult<std::vector<WorkspaceEntry>>> list_files(BridgeState& state, Query<FileListQuery> query);
Task<WorkspaceResult<Response>> get_file_content(BridgeState& state, Query<FileQuery> query);
Task<WorkspaceResult<Json>> file_exists(BridgeState& state, Query<FileQuery> query);

/// Always empty: changes are not tracked.
Json get_file_status(Query<WorkspaceQuery>);

Task<WorkspaceResult<Json>> write_file_content(BridgeState& state, JsonBody<FileWriteParams> body);
Task<WorkspaceResult<Json>> create_file(BridgeState& state, JsonBody<FileCreateParams> body);
Task<WorkspaceResult<Json>> delete_file(BridgeState& state, Query<FileQuery> query);
Task<WorkspaceResult<Json>> rename_file(BridgeState& state, JsonBody<FileRenameParams> body);

}  // namespace orva
