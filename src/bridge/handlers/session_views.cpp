#include "bridge/handlers/session_views.h"

#include "bridge/session_json.h"
#include "support/text.h"

namespace orva {
namespace {

Json estimate_usage(const std::vector<Message>& messages) {
    constexpr std::size_t bytes_per_token = 4;
    std::uint64_t prompt = 0;
    std::uint64_t completion = 0;
    for (const Message& message : messages) {
        if (message.role == Role::User) prompt += message.content.size() / bytes_per_token;
        if (message.role == Role::Assistant) completion += message.content.size() / bytes_per_token;
    }
    return {
        {"prompt_tokens", prompt}, {"completion_tokens", completion}, {"total_tokens", prompt + completion}};
}

Json listing_entry(const SessionInfo& info, const SessionConfig& config, std::string_view status,
                   const SessionTimes& times) {
    Json entry = session_to_json(info, config, times);
    entry["status"] = status;
    for (const char* key : {"tag", "user_state"}) {
        const auto found = config.metadata.find(key);
        entry[key] = found == config.metadata.end() ? Json() : Json(found->second);
    }
    return entry;
}

Json live_entry(const OwnedSession& session, const WorkspaceRegistry& workspaces) {
    const auto& [info, live] = session;
    const auto* workspace = live.workspace_id ? workspaces.find(*live.workspace_id) : nullptr;
    const std::string directory = workspace ? replace_all(to_utf8(workspace->root), "\\", "/") : ".";

    Json entry = listing_entry(info, live.config, enum_name(live.status), live.times);
    entry["directory"] = directory;
    entry["projectID"] = directory;
    entry["usage"] = estimate_usage(live.messages);
    entry["version"] = "1";
    entry["workspaceID"] = live.workspace_id;
    return entry;
}

Json stored_entry(const StoredSession& stored) {
    return listing_entry(session_info_of(stored.config), stored.config,
                         stored.status.empty() ? "idle" : stored.status,
                         {stored.created_at, stored.updated_at});
}

Json status_entry(const SessionInfo& info, const ProviderConfig& provider) {
    constexpr std::uint64_t nanoseconds_per_second = 1'000'000'000;
    const Json created_at{{"secs_since_epoch", unix_seconds(info.created_at)},
                          {"nanos_since_epoch", unix_nanoseconds(info.created_at) % nanoseconds_per_second}};
    return {{"agent_id", info.agent_id}, {"created_at", created_at},      {"id", info.id},
            {"model", provider.model},   {"provider", provider.provider}, {"status", enum_name(info.status)}};
}

Json build_session_summary(const SessionConfig& config, const std::vector<Message>& messages, Json time) {
    const Message* first_question = nullptr;
    const Message* last_answer = nullptr;
    std::size_t tool_count = 0;
    for (const Message& message : messages) {
        if (message.role == Role::User && !first_question) first_question = &message;
        if (message.role == Role::Assistant && !message.content.empty()) last_answer = &message;
        if (message.tool_calls) tool_count += message.tool_calls->size();
    }
    const auto content_of = [](const Message* message) { return message ? Json(message->content) : Json(); };
    return {{"firstUserMessage", content_of(first_question)},
            {"id", config.id},
            {"lastAssistantMessage", content_of(last_answer)},
            {"messageCount", messages.size()},
            {"time", std::move(time)},
            {"title", config.title},
            {"toolCount", tool_count}};
}

}  // namespace

ApiResult<> get_session(BridgeState& state, AuthIdentity caller, PathParam id) {
    const auto wording =
        state.session_manager.find_session(*id) ? unknown_session::without_id : unknown_session::id_last;
    const auto [info, live] = TRY(find_owned_session(state, caller, *id, wording));
    Json reply = session_to_json(info, live.config, live.times);
    reply["status"] = enum_name(live.status);
    return reply;
}

Task<Json> list_sessions(BridgeState& state, AuthIdentity caller) {
    Json entries = Json::array();
    for (const OwnedSession& session : owned_live_sessions(state, caller)) {
        entries.push_back(live_entry(session, state.runtime().workspaces));
    }
    if (state.session_manager.session_count() == 0) {
        for (const auto& stored : co_await owned_stored_sessions(state, caller)) {
            entries.push_back(stored_entry(stored));
        }
    }
    co_return entries;
}

Json get_session_status(BridgeState& state, AuthIdentity caller, Query<WorkspaceQuery>) {
    Json entries = Json::array();
    for (const OwnedSession& session : owned_live_sessions(state, caller)) {
        entries.push_back(status_entry(session.info, session.live.config.provider_config));
    }
    return entries;
}

Task<Json> get_session_summaries(BridgeState& state, AuthIdentity caller, Query<SummariesQuery>) {
    Json summaries = Json::array();
    for (const auto& [info, live] : owned_live_sessions(state, caller)) {
        summaries.push_back(build_session_summary(live.config, live.messages, times_to_json(live.times)));
    }
    if (summaries.empty()) {
        for (const auto& stored : co_await owned_stored_sessions(state, caller)) {
            summaries.push_back(build_session_summary(stored.config, stored.messages,
                                                      times_to_json(stored.created_at, stored.updated_at)));
        }
    }
    co_return Json{{"data", std::move(summaries)}};
}

}  // namespace orva
