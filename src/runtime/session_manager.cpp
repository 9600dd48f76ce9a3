#include "runtime/session_manager.h"

#include <algorithm>

#include "async/timeout.h"
#include "platform/environment.h"
#include "runtime/session_actor.h"
#include "support/log.h"
#include "support/text.h"

namespace orva {
namespace {

constexpr std::size_t command_capacity = 32;

RuntimeError store_failure(const CoreError& error) {
    return RuntimeError::internal(fmt::format("{}", error));
}

}  // namespace

SessionConfig session_config_for(NewSession choices) {
    auto config = new_session_config(std::move(choices.agent_id), std::move(choices.model));
    config.title = default_session_title(config.id);
    config.provider_config.provider = std::move(choices.provider);
    if (choices.max_tool_calls) config.max_tool_calls = *choices.max_tool_calls;
    if (choices.allowed_tools) config.tool_settings.allowed_tools = *std::move(choices.allowed_tools);
    if (choices.tool_permissions) config.agent.tool_permissions = *std::move(choices.tool_permissions);
    if (choices.tag) config.metadata["tag"] = *std::move(choices.tag);
    if (choices.owner_key) config.metadata["owner"] = *std::move(choices.owner_key);
    return config;
}

SessionManager::SessionManager(AgentRuntime& runtime, EventBus& event_bus,
                               std::shared_ptr<SessionStorage> storage)
    : runtime_(runtime), event_bus_(event_bus), storage_(std::move(storage)) {}

Task<RuntimeResult<SessionInfo>> SessionManager::create_session(SessionConfig config,
                                                                std::optional<std::string> workspace_id) {
    // Stored first: a session that the store refuses is started and announced nowhere. Nobody knows its id
    // yet, so nothing else can have reached it in the meantime.
    SessionTimes times;
    if (storage_) {
        auto stored = co_await storage_->create_session(config);
        if (!stored) {
            log_error("[session_manager] ERROR persistiendo sesión {}: {}", config.id, stored.error());
            co_return fail(store_failure(stored.error()));
        }
        times = *stored;
    }
    auto& session = runtime_.sessions.register_session(config);
    session.workspace_id = std::move(workspace_id);
    session.times = times;
    co_return start_session_actor(config);
}

Task<> SessionManager::restore_sessions() {
    if (!storage_) co_return;
    auto all = co_await storage_->load_all_sessions();
    if (!all) co_return log_error("[session_manager] Failed to restore sessions: {}", all.error());

    // Restored with an empty history, these would erase the stored one at their next save.
    for (const auto& [id, error] : all->unreadable) {
        log_error("[session_manager] Failed to restore sessions: {}: {}", id, error);
    }
    for (auto& stored : all->sessions) go_live(std::move(stored));
    if (!all->sessions.empty()) {
        log_error("[session_manager] Restored {} sessions from storage", all->sessions.size());
    }
}

Task<RuntimeResult<>> SessionManager::destroy_session(std::string id) {
    CO_TRY(co_await persist_session(id));
    CO_TRY(co_await forget_stored_session(id));
    if (auto entry = handles_.extract(id)) {
        const auto owner_key = entry.mapped().actor->info().owner_key;
        co_await stop_session_actor(std::move(entry.mapped()));
        runtime_.todos.forget(id);
        event_bus_.publish_event(domain_event::SessionDestroyed{id}, owner_key);
    }
    co_return RuntimeResult<>();
}

// With no save in between: a store that refuses leaves the session as it was, and one that deletes it is
// given nothing more of it, since the live session goes too.
Task<RuntimeResult<>> SessionManager::forget_stored_session(std::string id) {
    const auto actor = find_actor(id);
    std::optional<AsyncMutex::Guard> turn;
    if (actor) turn.emplace(co_await actor->lock_history());
    if (storage_) CO_TRY((co_await storage_->delete_session(id)).map_error(store_failure));
    if (actor) runtime_.sessions.unregister_session(id);
    co_return RuntimeResult<>();
}

void SessionManager::go_live(StoredSession stored) {
    auto& session = runtime_.sessions.register_session(std::move(stored.config));
    session.config.title = title_or_default(session.config);
    session.messages = std::move(stored.messages);
    session.times = {stored.created_at, stored.updated_at};
    start_session_actor(session.config);
}

SessionInfo SessionManager::start_session_actor(const SessionConfig& config) {
    const SessionInfo info = session_info_of(config);
    const auto actor = std::make_shared<SessionActor>(runtime_, event_bus_, storage_, info);
    auto [sender, receiver] = make_channel<SessionCommand>(command_capacity);

    auto& handle = handles_[info.id];
    handle.task.detach();  // An actor that is replaced finishes its run, and ends as its commands close.
    handle = {actor, std::move(sender), spawn(session_actor_task(actor, std::move(receiver)))};
    event_bus_.publish_event(domain_event::SessionCreated{info.id, info.agent_id, info.model, info.provider},
                             info.owner_key);
    return info;
}

// `Shutdown` ends an active run; the actor itself then ends because its commands are closed.
Task<> SessionManager::stop_session_actor(SessionHandle handle) {
    handle.commands.send_past_capacity(session_command::Shutdown{});
    handle.commands.close();
    co_await with_timeout(runtime_.time_limits.shutdown, handle.task.join());
    handle.task.detach();
}

std::shared_ptr<SessionActor> SessionManager::find_actor(const std::string& id) const {
    const auto found = handles_.find(id);
    return found == handles_.end() ? nullptr : found->second.actor;
}

std::optional<SessionInfo> SessionManager::get_session_info(const std::string& id) const {
    const auto actor = find_actor(id);
    return actor ? std::optional(actor->info()) : std::nullopt;
}

std::vector<SessionInfo> SessionManager::list_session_infos() const {
    std::vector<SessionInfo> infos;
    infos.reserve(handles_.size());
    for (const auto& [id, handle] : handles_) infos.push_back(handle.actor->info());
    return infos;
}

void SessionManager::visit_session_infos(const std::function<void(const SessionInfo&)>& visit) const {
    for (const auto& [id, handle] : handles_) visit(handle.actor->info());
}

std::size_t SessionManager::busy_session_count() const {
    const auto status = [](const auto& entry) { return entry.second.actor->info().status; };
    return static_cast<std::size_t>(std::ranges::count(handles_, SessionStatus::Busy, status));
}

SessionState* SessionManager::find_session(const std::string& id) const {
    return runtime_.sessions.find(id);
}

std::string SessionManager::session_directory(const std::string& id) const {
    const auto* session = find_session(id);
    const auto* workspace =
        session && session->workspace_id ? runtime_.workspaces.find(*session->workspace_id) : nullptr;
    const auto folder = workspace ? workspace->root : current_folder();
    return folder ? replace_all(to_utf8(*folder), "\\", "/") : "global";
}

RuntimeResult<> SessionManager::apply_config_update(const std::string& id, ConfigUpdate update) {
    auto* session = find_session(id);
    if (!session) return fail(RuntimeError::session_not_found(id));

    auto& provider = session->config.provider_config;
    if (update.system_prompt) session->config.system_prompt = *std::move(update.system_prompt);
    if (update.model) provider.model = *std::move(update.model);
    if (update.provider) provider.provider = *std::move(update.provider);
    if (update.max_tokens) provider.max_tokens = update.max_tokens;
    if (update.temperature) provider.temperature = update.temperature;
    return {};
}

Task<RuntimeResult<>> SessionManager::set_session_title(std::string id, std::string title) {
    if (!find_session(id)) co_return fail(RuntimeError::session_not_found(id));
    Timestamp updated_at = current_timestamp();
    if (storage_) updated_at = CO_TRY((co_await storage_->update_title(id, title)).map_error(store_failure));
    if (auto* session = find_session(id)) {
        session->config.title = std::move(title);
        session->times.updated_at = updated_at;
    }
    co_return RuntimeResult<>();
}

Task<RuntimeResult<>> SessionManager::set_session_metadata(std::string id, std::string key,
                                                           std::string value) {
    if (!find_session(id)) co_return fail(RuntimeError::session_not_found(id));
    if (storage_) CO_TRY((co_await storage_->set_metadata(id, key, value)).map_error(store_failure));
    if (auto* session = find_session(id)) session->config.metadata[key] = std::move(value);
    co_return RuntimeResult<>();
}

Task<RuntimeResult<>> SessionManager::persist_session(std::string id) {
    const auto actor = find_actor(id);
    if (!actor) co_return RuntimeResult<>();
    co_return co_await actor->persist();
}

Task<CoreResult<MergeOutcome>> SessionManager::merge_session(IncomingSession incoming,
                                                             MergeRule should_replace) {
    if (!storage_) co_return MergeOutcome{};
    auto actor = find_actor(incoming.config.id);
    if (!actor) {
        // One by one, so that a session that arrives twice at once goes live once, with the copy stored last.
        const auto arrival = co_await arrivals_.lock();
        actor = find_actor(incoming.config.id);
        if (!actor) co_return co_await merge_arrival(std::move(incoming), std::move(should_replace));
    }

    const auto turn = co_await actor->lock_history();
    if (actor->info().status == SessionStatus::Busy) co_return MergeOutcome{};

    const std::string id = incoming.config.id;
    auto outcome = CO_TRY(co_await storage_->merge_session(std::move(incoming), std::move(should_replace)));
    if (auto* session = find_session(id); session && outcome.applied) {
        session->messages = std::move(outcome.stored.messages);
        session->config.title = title_or_default(outcome.stored.config);
        session->config.provider_config.provider = outcome.stored.config.provider_config.provider;
        session->config.provider_config.model = outcome.stored.config.provider_config.model;
        session->times = {outcome.stored.created_at, outcome.stored.updated_at};
    }
    co_return outcome;
}

Task<CoreResult<MergeOutcome>> SessionManager::merge_arrival(IncomingSession incoming,
                                                             MergeRule should_replace) {
    auto outcome = CO_TRY(co_await storage_->merge_session(std::move(incoming), std::move(should_replace)));
    // As it would be at the next start, so that it can be prompted now.
    if (outcome.applied && !find_actor(outcome.stored.config.id)) go_live(std::move(outcome.stored));
    co_return outcome;
}

}  // namespace orva
