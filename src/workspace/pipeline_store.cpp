#include "workspace/pipeline_store.h"

#include <algorithm>

#include "support/random.h"
#include "support/text.h"
#include "support/time.h"
#include "workspace/script.h"

namespace orva {
namespace {

using enum WorkspaceError::Kind;

WorkspaceResult<std::vector<Pipeline>::iterator> locate(std::vector<Pipeline>& pipelines,
                                                        const std::string& id) {
    const auto found = std::ranges::find(pipelines, id, &Pipeline::id);
    if (found != pipelines.end()) return found;
    return workspace_failure(NotFound, "PIPELINE_NOT_FOUND", "pipeline not found: {}", id);
}

WorkspaceResult<std::string> required_text(const std::optional<std::string>& text, std::string_view field) {
    if (text && !is_blank(*text)) return *text;
    return workspace_failure(Invalid, "MISSING_FIELD", "{} is required", field);
}

}  // namespace

Task<WorkspaceResult<std::vector<Pipeline>>> PipelineStore::list() const {
    return file_.read();
}

Task<WorkspaceResult<Pipeline>> PipelineStore::find(std::string id) const {
    auto pipelines = CO_TRY(co_await file_.read());
    co_return *CO_TRY(locate(pipelines, id));
}

Task<WorkspaceResult<Pipeline>> PipelineStore::create(NewPipeline given) const {
    const std::string name = CO_TRY(required_text(given.name, "name"));
    const std::string script = CO_TRY(required_text(given.script, "script"));
    CO_TRY(script_language(script));
    co_return co_await file_.append({.id = new_uuid(),
                                     .name = name,
                                     .description = given.description.value_or(""),
                                     .script = script,
                                     .created_at = unix_seconds()});
}

Task<WorkspaceResult<Pipeline>> PipelineStore::remove(std::string id) const {
    return file_.update([id](std::vector<Pipeline>& pipelines) -> WorkspaceResult<Pipeline> {
        const auto found = TRY(locate(pipelines, id));
        Pipeline removed = std::move(*found);
        pipelines.erase(found);
        return removed;
    });
}

}  // namespace orva
