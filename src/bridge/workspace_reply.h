#pragma once

// Lets a handler return what a workspace service yields.

#include "net/response.h"
#include "workspace/error.h"

namespace orva {

/// Answered as the `ApiError` with the status that fits its kind.
Response to_response(const WorkspaceError& error);

/// {"status":"ok"}, or the failure.
template <class T>
WorkspaceResult<Json> acknowledge(WorkspaceResult<T> outcome) {
    TRY(std::move(outcome));
    return Json{{"status", "ok"}};
}

}  // namespace orva
