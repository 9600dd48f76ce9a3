/*
 * Tries the input as several kinds of record, and checks that what one accepts is written as a
 * text that reads back to the same text. Input that a type refuses passes.
 */
#include "bridge/handlers/session_runs.h"
#include "bridge/handlers/session_views.h"
#include "core/agent_config.h"
#include "core/index_snapshot.h"
#include "core/proposal.h"
#include "fuzz/target.h"
#include "identity/key_store.h"
#include "identity/user_registry.h"
#include "net/query.h"

namespace orva {

void fuzz(std::string_view bytes) {
    require_round_trip<Json>(bytes);
    require_round_trip<AgentConfig>(bytes);
    require_round_trip<KeyStore>(bytes);
    require_round_trip<Message>(bytes);
    require_round_trip<PromptRequest>(bytes);
    require_round_trip<Proposal>(bytes);
    require_round_trip<StoreSnapshot>(bytes);
    require_round_trip<ToolResultRequest>(bytes);
    require_round_trip<UserRegistry>(bytes);
    // Only reading is tried here, with no result compared.
    std::ignore = read_query<SummariesQuery>(bytes);
}

}  // namespace orva
