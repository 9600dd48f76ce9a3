#pragma once

// The search routes, below "/api/v1/find".

#include <cstdint>
#include <string>

#include "bridge/workspace_query.h"
#include "net/extractors.h"

namespace orva {

struct FindFileQuery {
    std::string directory = ".";
    std::string query;
    std::string type;
    std::uint32_t limit = 50;

    // Front ends send these too; they change nothing.
    std::string workspace;
    std::string dirs;
};

constexpr auto fields_of(Tag<FindFileQuery>) {
    return fields("FindFileQuery", defaulted("directory", &FindFileQuery::directory),
                  defaulted("query", &FindFileQuery::query), defaulted("type", &FindFileQuery::type),
                  defaulted("limit", &FindFileQuery::limit),
                  defaulted("workspace", &FindFileQuery::workspace), defaulted("dirs", &FindFileQuery::dirs));
}

/// Lists a folder or, with a `query`, finds names in it and in its direct subfolders, whatever their case.
/// What cannot be read is left out.
Task<Json> find_file(Query<FindFileQuery> query);

// These two searches find nothing.
Json find_text(Query<WorkspaceQuery>);
Json find_symbol(Query<WorkspaceQuery>);

}  // namespace orva
