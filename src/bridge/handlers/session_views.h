#pragma once

// The routes that list sessions and show one.

#include <cstdint>
#include <optional>
#include <string>

#include "bridge/session_access.h"
#include "bridge/workspace_query.h"

namespace orva {

/// Checked, but it neither filters nor pages the reply.
struct SummariesQuery {
    std::optional<std::string> directory;
    std::optional<std::string> roots;
    std::optional<std::string> search;
    std::optional<std::uint32_t> limit;
    std::optional<std::uint32_t> cursor;
    std::optional<std::string> archived;
};

constexpr auto fields_of(Tag<SummariesQuery>) {
    return fields("SummariesQuery", nullable("directory", &SummariesQuery::directory),
                  nullable("roots", &SummariesQuery::roots), nullable("search", &SummariesQuery::search),
                  nullable("limit", &SummariesQuery::limit), nullable("cursor", &SummariesQuery::cursor),
                  nullable("archived", &SummariesQuery::archived));
}

ApiResult<> get_session(BridgeState& state, AuthIdentity caller, PathParam id);

/// The caller's live sessions; its stored ones while nobody has a live one.
Task<Json> list_sessions(BridgeState& state, AuthIdentity caller);

/// Whether each of the caller's live sessions is idle, busy or has failed.
Json get_session_status(BridgeState& state, AuthIdentity caller, Query<WorkspaceQuery>);

/// Of the caller's live sessions; of its stored ones when it has none.
Task<Json> get_session_summaries(BridgeState& state, AuthIdentity caller, Query<SummariesQuery>);

}  // namespace orva
