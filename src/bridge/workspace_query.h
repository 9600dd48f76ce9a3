#pragma once

// The query by which front ends say which workspace or folder a request is about. Routes that they call with
// it take it, so that its form is checked, even where the answer does not depend on it.

#include <optional>
#include <string>

#include "support/record.h"

namespace orva {

/// How front ends say which folder a request is about.
struct WorkspaceQuery {
    std::optional<std::string> workspace;
    std::optional<std::string> directory;
};

constexpr auto fields_of(Tag<WorkspaceQuery>) {
    return fields("WorkspaceQuery", nullable("workspace", &WorkspaceQuery::workspace),
                  nullable("directory", &WorkspaceQuery::directory));
}

}  // namespace orva
