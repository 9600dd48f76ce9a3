#include "bridge/workspace_reply.h"

#include "bridge/api_error.h"

namespace orva {
namespace {

int status_of(WorkspaceError::Kind kind) {
    using enum WorkspaceError::Kind;
    switch (kind) {
    case Invalid: return 400;
    case NotFound: return 404;
    case Conflict: return 409;
    case TooLarge: return 413;
    case TimedOut: return 504;
    case Failed: break;
    }
    return 500;
}

}  // namespace

Response to_response(const WorkspaceError& error) {
    return to_response(ApiError{error.message, error.code, status_of(error.kind)});
}

}  // namespace orva
