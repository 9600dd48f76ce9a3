/*
 * Defines a suggested improvement together with the tables that carry it to JSON and back. The
 * field table pairs each member with its key, and the three name tables give the texts for type,
 * priority and status. The record support reads these tables, so a new member reaches the file
 * only once it is listed in `fields_of` too.
 */
#pragma once

// The suggested improvements that the agent and the front ends file, as their file holds them.

#include <cstdint>
#include <string>

#include "support/record.h"

namespace orva {

enum class ProposalType {
    Architecture,
    Feature,
    Bugfix,
    Refactor,
    Infrastructure,
    Optimization,
    Documentation
};
enum class ProposalPriority { Low, Medium, High, Critical };
enum class ProposalStatus { Pending, Approved, Rejected, InProgress, Completed, Cancelled };

/// A suggested improvement. `proposals.json` holds an array of them.
struct Proposal {
    std::string id;
    std::string title;
    std::string description;
    // Unless told otherwise, a proposal is a feature of medium priority that is still pending.
    ProposalType type = ProposalType::Feature;
    ProposalPriority priority = ProposalPriority::Medium;
    ProposalStatus status = ProposalStatus::Pending;
    std::uint64_t created_at = 0;  ///< Unix seconds.
    std::uint64_t updated_at = 0;  ///< Unix seconds.

    bool operator==(const Proposal&) const = default;
};

// These texts are what the file holds. An enumerator can be renamed without touching saved
// proposals, but a changed text no longer matches the entries written before.
constexpr auto names_of(Tag<ProposalType>) {
    using enum ProposalType;
    return enum_names<ProposalType>({{Architecture, "Architecture"},
                                     {Feature, "Feature"},
                                     {Bugfix, "Bugfix"},
                                     {Refactor, "Refactor"},
                                     {Infrastructure, "Infrastructure"},
                                     {Optimization, "Optimization"},
                                     {Documentation, "Documentation"}});
}

constexpr auto names_of(Tag<ProposalPriority>) {
    using enum ProposalPriority;
    return enum_names<ProposalPriority>(
        {{Low, "Low"}, {Medium, "Medium"}, {High, "High"}, {Critical, "Critical"}});
}

constexpr auto names_of(Tag<ProposalStatus>) {
    using enum ProposalStatus;
    return enum_names<ProposalStatus>({{Pending, "Pending"},
                                       {Approved, "Approved"},
                                       {Rejected, "Rejected"},
                                       {InProgress, "InProgress"},
                                       {Completed, "Completed"},
                                       {Cancelled, "Cancelled"}});
}

// Every key is `required`, so the member initialisers above serve proposals made in code and do
// not fill in for a key that the file lacks.
constexpr auto fields_of(Tag<Proposal>) {
    return fields("Proposal", required("id", &Proposal::id), required("title", &Proposal::title),
                  required("description", &Proposal::description), required("type", &Proposal::type),
                  required("priority", &Proposal::priority), required("status", &Proposal::status),
                  required("created_at", &Proposal::created_at),
                  required("updated_at", &Proposal::updated_at));
}

}  // namespace orva
