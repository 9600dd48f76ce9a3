#pragma once

// Belongs to the event loop. Start-up makes one, after the services that it names, and all of them outlive
// the serving. A handler reaches it by taking a `BridgeState&`. Only its agents and providers' defaults are
// its own.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "identity/credentials.h"
#include "identity/identity_services.h"
#include "providers/provider_keys.h"
#include "runtime/prompt/system_prompt.h"
#include "runtime/session_manager.h"
#include "support/json.h"
#include "workspace/pipeline_store.h"
#include "workspace/proposal_store.h"
#include "workspace/terminal.h"
#include "workspace/workspace_files.h"

namespace orva {

class BrowserService;
class EdgeTtsFallback;
class SqliteMemoryBackend;
class VoiceService;

/// What the handlers and the middleware share.
struct BridgeState {
    AgentRuntime& runtime() const { return session_manager.runtime(); }
    EventBus& event_bus() const { return session_manager.event_bus(); }

    SessionManager& session_manager;
    Credentials& credentials;
    BrowserService& browser;
    VoiceService& voice_service;
    const EdgeTtsFallback& tts_executor;
    std::shared_ptr<SqliteMemoryBackend> memory;  ///< Null when it could not be opened.
    ProposalStore proposals;
    IdentityServices& identity;
    WorkspaceFiles& files;
    Terminal& terminal;
    PipelineStore& pipelines;
    ProviderKeys& provider_keys;
    /// The earlier conversations that a prompt may be reminded of.
    ConversationIndex& conversation_index;

    /// The agents that front ends choose from. Changes last until the daemon stops.
    AgentDefinitions agents = {};
    /// Its member "default" may name the "provider" and the "model" of new sessions.
    Json providers_config = {};

    /// Called after a session has changed: wakes the cluster's synchronisation early.
    std::function<void()> sync_trigger = [] {};
};

}  // namespace orva
