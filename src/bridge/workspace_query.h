#pragma once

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
