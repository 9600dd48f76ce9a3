#pragma once

// Used on the event loop.

#include <optional>
#include <string>
#include <vector>

#include "core/proposal.h"
#include "workspace/record_file.h"

namespace orva {

/// A proposal in the words of a request, whose case does not matter. An unknown type is a feature and an
/// unknown priority is medium; a blank title and an unknown status are refused.
struct ProposalFields {
    std::optional<std::string> title = {};
    std::optional<std::string> description = {};
    std::optional<std::string> type = {};
    std::optional<std::string> priority = {};
    std::optional<std::string> status = {};
};

constexpr auto fields_of(Tag<ProposalFields>) {
    return fields("ProposalFields", nullable("title", &ProposalFields::title),
                  nullable("description", &ProposalFields::description),
                  nullable("type", &ProposalFields::type), nullable("priority", &ProposalFields::priority),
                  nullable("status", &ProposalFields::status));
}

/// The proposals, oldest first. The routes and the agent's tool hold copies of one store, which take turns.
class ProposalStore {
public:
    explicit ProposalStore(Path path) : file_(std::move(path)) {}

    const Path& path() const { return file_.path(); }

    Task<WorkspaceResult<std::vector<Proposal>>> list() const;

    /// Needs a title. A new proposal is always pending.
    Task<WorkspaceResult<Proposal>> create(ProposalFields given) const;

    /// What is absent stays as it is.
    Task<WorkspaceResult<Proposal>> update(std::string id, ProposalFields given) const;

private:
    RecordFile<Proposal> file_;
};

}  // namespace orva
