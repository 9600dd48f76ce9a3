#include "bridge/handlers/files.h"
#include "bridge/openapi/operation.h"

namespace orva::openapi {

Area file_operations() {
    using enum Method;
    // clang-format off
    return {.tag = "files", .operations = {
        with_query<FileListQuery>({Get, "/api/v1/files", "list_files",
         {json(200, "List files in directory"),
          {400, "Path outside workspace (traversal)"},
          {404, "Directory not found"}}}),
        with_query<FileQuery>({Get, "/api/v1/files/content", "get_file_content",
         {json(200, "Get file content"),
          {400, "Path is a directory or outside workspace"},
          {404, "File not found"},
          {413, "File exceeds size limit"}}}),
        with_query<WorkspaceQuery>({Get, "/api/v1/files/status", "get_file_status",
         {json(200, "Get file status (stub)", array_of(any_value()))}}),
        {Post, "/api/v1/files/write", "write_file",
         {json(200, "Write file content"), {400, "Path outside workspace"}, not_a_record(),
          {500, "Write error"}},
         component("FileWriteParams")},
        {Post, "/api/v1/files/create", "create_file",
         {json(200, "Create file or directory"),
          {400, "Path outside workspace or the root itself"},
          {409, "Something else already exists there"},
          not_a_record(),
          {500, "Create error"}},
         component("FileCreateParams")},
        with_query<FileQuery>({Delete, "/api/v1/files/delete", "delete_file",
         {json(200, "Delete file or directory"),
          {400, "Path outside workspace or root delete"},
          {404, "File not found"},
          {500, "Delete error"}}}),
        {Post, "/api/v1/files/rename", "rename_file",
         {json(200, "Rename file or directory"),
          {400, "Path outside workspace"},
          {404, "File not found"},
          {409, "Target already exists"},
          not_a_record(),
          {500, "Rename error"}},
         component("FileRenameParams")},
        with_query<FileQuery>({Get, "/api/v1/files/exists", "file_exists",
         {json(200, "Check if file exists"), {400, "No path, or a path outside workspace"}}}),
    }};
    // clang-format on
}

}  // namespace orva::openapi
