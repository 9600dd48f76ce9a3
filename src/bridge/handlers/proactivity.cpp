#include "bridge/handlers/proactivity.h"

#include "support/log.h"

namespace orva {

Json get_proactivity(BridgeState& state) {
    return {{"enabled", state.runtime().proactivity_enabled}};
}

Json set_proactivity(BridgeState& state, JsonBody<Json> body) {
    const bool enabled = bool_member(*body, "enabled").value_or(false);
    state.runtime().proactivity_enabled = enabled;
    log_error("[proactivity] {}", enabled ? "ENABLED" : "DISABLED");
    log_error("[proactivity] Setting enabled={}", enabled);
    return {{"status", "ok"}, {"proactive", enabled}};
}

}  // namespace orva
