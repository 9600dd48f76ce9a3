#pragma once

// Used on the event loop.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "workspace/record_file.h"

namespace orva {

/// A script that is registered to be run on request. `pipelines.json` holds an array of them.
struct Pipeline {
    std::string id;
    std::string name;
    std::string description;
    std::string script;            ///< A file's path: absolute, or from the workspace's root.
    std::uint64_t created_at = 0;  ///< Unix seconds.
};

constexpr auto fields_of(Tag<Pipeline>) {
    return fields("Pipeline", required("id", &Pipeline::id), required("name", &Pipeline::name),
                  required("description", &Pipeline::description), required("script", &Pipeline::script),
                  required("created_at", &Pipeline::created_at));
}

struct NewPipeline {
    std::optional<std::string> name = {};
    std::optional<std::string> description = {};
    std::optional<std::string> script = {};
};

constexpr auto fields_of(Tag<NewPipeline>) {
    return fields("NewPipeline", nullable("name", &NewPipeline::name),
                  nullable("description", &NewPipeline::description),
                  nullable("script", &NewPipeline::script));
}

/// The pipelines, oldest first.
class PipelineStore {
public:
    explicit PipelineStore(Path path) : file_(std::move(path)) {}

    Task<WorkspaceResult<std::vector<Pipeline>>> list() const;
    Task<WorkspaceResult<Pipeline>> find(std::string id) const;

    /// Needs a name, and a script of a known language, which need not exist yet.
    Task<WorkspaceResult<Pipeline>> create(NewPipeline given) const;

    /// Leaves the script alone.
    Task<WorkspaceResult<Pipeline>> remove(std::string id) const;

private:
    RecordFile<Pipeline> file_;
};

}  // namespace orva
