#include "bridge/handlers/files.h"

#include "async/blocking.h"

namespace orva {

Task<WorkspaceResult<std::vector<WorkspaceEntry>>> list_files(BridgeState& state,
                                                              Query<FileListQuery> query) {
    return state.files.list(query->path);
}

Task<WorkspaceResult<Response>> get_file_content(BridgeState& state, Query<FileQuery> query) {
    std::string content = CO_TRY(co_await state.files.read(query->path));
    Json reply = {{"path", query->path}, {"content", std::move(content)}};
    co_return co_await blocking([reply = std::move(reply)] { return json_response(200, reply); });
}

Task<WorkspaceResult<Json>> file_exists(BridgeState& state, Query<FileQuery> query) {
    const bool exists = CO_TRY(co_await state.files.exists(query->path));
    co_return Json{{"exists", exists}};
}

Json get_file_status(Query<WorkspaceQuery>) {
    return Json::array();
}

Task<WorkspaceResult<Json>> write_file_content(BridgeState& state, JsonBody<FileWriteParams> body) {
    co_return acknowledge(co_await state.files.write(body->path, std::move(body->content)));
}

Task<WorkspaceResult<Json>> create_file(BridgeState& state, JsonBody<FileCreateParams> body) {
    const EntryType type = body->type == "directory" ? EntryType::Directory : EntryType::File;
    co_return acknowledge(co_await state.files.create(body->path, type));
}

Task<WorkspaceResult<Json>> delete_file(BridgeState& state, Query<FileQuery> query) {
    co_return acknowledge(co_await state.files.remove(query->path));
}

Task<WorkspaceResult<Json>> rename_file(BridgeState& state, JsonBody<FileRenameParams> body) {
    co_return acknowledge(co_await state.files.rename(body->old_path, body->new_path));
}

}  // namespace orva
