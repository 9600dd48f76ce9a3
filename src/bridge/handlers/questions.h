#pragma once

// The routes of the questions that agents put to the user, below "/api/v1/questions".

#include "bridge/state.h"
#include "bridge/workspace_query.h"
#include "net/extractors.h"

namespace orva {

/// Always empty: nothing in the daemon waits for an answer.
Json get_questions(Query<WorkspaceQuery>);

/// These announce the body, unparsed, as the answer to whoever listens on the global stream.
Json question_reply(BridgeState& state, PathParam id, TextBody answer);
Json question_reject(BridgeState& state, PathParam id, TextBody answer);

}  // namespace orva
