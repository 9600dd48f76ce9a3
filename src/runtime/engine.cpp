#include "runtime/engine.h"

#include <algorithm>

#include <fmt/ranges.h>

#include "async/timeout.h"
#include "core/owner_key.h"
#include "runtime/conversation.h"
#include "runtime/prompt/prompt_layers.h"
#include "runtime/streamed_reply.h"
#include "runtime/tool_policy.h"
#include "runtime/turn_tools.h"
#include "support/log.h"

namespace orva {
namespace {

constexpr std::uint64_t model_context_tokens = 128000;
constexpr std::uint64_t compaction_margin_tokens = 20000;

/// One turn. It works on its own copy of the session, and others see nothing of it before `write_back`.
class Turn {
public:
    Turn(AgentRuntime& runtime, const TurnRequest& request, const SessionState& session)
        : runtime_(runtime),
          request_(request),
          config_(session.config),
          workspace_id_(session.workspace_id),
          provider_(runtime.providers.lookup_provider(config_.provider_config.provider)),
          history_(session.messages),
          tools_(runtime, request, tool_context_of(config_), history_) {}

    Task<Result<std::string>> run() {
        co_await open_conversation();
        record_prompt();
        // The model is asked while the prompt is being stored: neither waits for the other.
        Result<std::string> response;
        co_await join_all(store_prompt(), answer(response));
        if (response) {
            co_await finish(*response);
        } else {
            abandon(response.error());
        }
        co_return response;
    }

private:
    Task<Result<std::string>> converse() {
        for (std::uint64_t step = 0; step < config_.max_tool_calls; ++step) {
            const auto reply = CO_TRY(co_await call_model(step));
            history_.push_back(reply);
            if (!reply.tool_calls) co_return reply.content;

            if (request_.tool_mode == ToolMode::Manual) {
                const auto answered = co_await tools_.await_results(*reply.tool_calls);
                if (!answered) co_return answered.error();  // The turn's last word, not its failure.
            } else {
                co_await tools_.carry_out(*reply.tool_calls);
                if (!co_await check_token_budget()) break;
            }
        }
        co_return std::string();
    }

    Task<> open_conversation() {
        if (!has_system_prompt(history_)) {
            auto text = co_await system_text();
            history_.insert(history_.begin(), new_system_message(std::move(text)));
            added_system_message_ = true;
        }
        history_.push_back(new_user_message(request_.prompt));
    }

    Task<> answer(Result<std::string>& response) { response = co_await converse(); }

    // Whatever becomes of the turn, a crash included, the question is not lost with the answer.
    void record_prompt() {
        if (auto* session = runtime_.sessions.find(config_.id)) {
            auto& messages = session->messages;
            if (added_system_message_) messages.insert(messages.begin(), history_.front());
            messages.push_back(history_.back());
        }
        recorded_ = history_.size();
    }

    Task<> store_prompt() const {
        if (request_.store_prompt) co_await request_.store_prompt();
    }

    Task<std::string> system_text() const {
        const auto found = runtime_.agents.find(config_.agent.id);
        if (found == runtime_.agents.end() || !found->second.prompt_composition)
            co_return config_.system_prompt;

        const auto& agent = found->second;
        auto layers = build_prompt_layers(agent.prompt_composition->layers, config_.owner_key(),
                                          runtime_.owner_identity, agent.system_prompt);
        PromptLayerContext context{.tools = tools_.definitions(),
                                   .last_user_message = last_user_content(history_),
                                   .memory_backends = runtime_.memory_backends};
        if (const auto* workspace = workspace_id_ ? runtime_.workspaces.find(*workspace_id_) : nullptr) {
            context.workspace = to_utf8(workspace->root);
        }
        co_return co_await compose_layers(std::move(layers), std::move(context));
    }

    Task<Result<Message>> call_model(std::uint64_t step) {
        auto chat = next_request();
        log_error("[engine] LLM call iteration {} (tool_calls so far: {})", step, tools_.count());
        co_await request_.events.send(agent_event::Thinking{
            step == 0 ? "Analizando..."
                      : fmt::format("Turno {} de {}...", step + 1, config_.max_tool_calls)});

        auto stream = CO_TRY(co_await open_stream(std::move(chat)));
        auto reply = co_await receive_reply(std::move(stream), request_.events, request_.hand_over);
        if (reply.stream_error) {
            auto& partial = reply.message.content;
            if (!partial.empty())
                history_.push_back({.role = Role::Assistant, .content = std::move(partial)});
            co_return fail(stream_failure(*std::move(reply.stream_error)));
        }
        co_await count_tokens(reply);
        co_return std::move(reply.message);
    }

    ChatRequest next_request() {
        const bool last_step = tools_.count() + 1 >= config_.max_tool_calls;
        if (last_step) history_.push_back(step_notice());
        const ProviderConfig& settings = config_.provider_config;
        ChatRequest chat{.model = settings.model,
                         .messages = with_paired_tool_messages(history_),
                         .temperature = settings.temperature,
                         .max_tokens = settings.max_tokens};
        if (!last_step && request_.tool_mode != ToolMode::NoTools) chat.tools = tools_.definitions();
        return chat;
    }

    Task<Result<ChatStream>> open_stream(ChatRequest chat) const {
        const auto& name = config_.provider_config.provider;
        if (!provider_) {
            co_return fail("No provider '{}' registered. Available: {}", name, runtime_.providers.names());
        }
        auto stream = co_await provider_->chat_stream(std::move(chat));
        if (!stream) co_return fail("Provider '{}' error: {}", name, stream.error());
        co_return *std::move(stream);
    }

    /// A failure that the server reported reads as if it had come with an error status; a stream that
    /// could not be read on already says so.
    std::string stream_failure(chat_event::Error error) const {
        if (!error.reported_code) return std::move(error.message);
        const auto& name = config_.provider_config.provider;
        return fmt::format("Provider '{}' error: {}", name,
                           AgentError{name, *std::move(error.reported_code), std::move(error.message)});
    }

    Task<> count_tokens(const StreamedReply& reply) {
        const auto [prompt, completion] = reply.usage ? reported_usage(*reply.usage) : estimated_usage(reply);
        prompt_tokens_ += prompt;
        completion_tokens_ += completion;
        co_await request_.events.send(agent_event::Usage{prompt, completion, prompt + completion});
    }

    using Usage = std::pair<std::uint64_t, std::uint64_t>;

    static Usage reported_usage(TokenUsage usage) {
        log_error("[runtime] Token usage from provider: prompt={}, completion={}", usage.prompt_tokens,
                  usage.completion_tokens);
        return {usage.prompt_tokens, usage.completion_tokens};
    }

    Usage estimated_usage(const StreamedReply& reply) const {
        const auto written = reply.message.content.size();
        log_error("[runtime] No token usage from provider, output: {} chars, msgs: {}", written,
                  history_.size());
        std::uint64_t asked = 0;
        for (const auto& message : history_) {
            if (message.role == Role::User) asked += message.content.size();
        }
        return {asked / 4, written / 4};
    }

    std::uint64_t total_tokens() const { return prompt_tokens_ + completion_tokens_; }

    Task<bool> check_token_budget() {
        const auto limit = config_.max_total_tokens;
        if (total_tokens() <= limit) co_return true;
        co_await request_.events.send(agent_event::Error{
            .code = "MAX_TOTAL_TOKENS",
            .message = fmt::format("Session '{}' exceeded max_total_tokens ({})", config_.id, limit),
            .layer = "runtime"});
        log_error("[runtime] Session {} exceeded max_total_tokens={} (total={})", config_.id, limit,
                  total_tokens());
        final_status_ = SessionRunStatus::Error;
        co_return false;
    }

    Task<> finish(const std::string& response) {
        // The last wait comes first: once written back, the turn can no longer be cancelled.
        if (!request_.events.ready()) co_await wait_ready(never, request_.events);
        write_back();
        request_.events.try_send(
            agent_event::Done{response, total_tokens(), tools_.count(), started_.elapsed_milliseconds()});

        if (runtime_.proactivity_enabled && runtime_.review_turn && !is_guest_key(config_.owner_key())) {
            runtime_.review_turn(history_, config_.id);
        }
        if (estimate_message_tokens(history_) + compaction_margin_tokens > model_context_tokens) {
            log_error("[runtime] Session {} needs compaction ({} msgs, model max={})", config_.id,
                      history_.size(), model_context_tokens);
        }
    }

    void abandon(const std::string& failure) {
        log_error("[engine] {}", failure);
        history_.push_back({.role = Role::Error, .content = failure});
        final_status_ = SessionRunStatus::Error;
        write_back();
    }

    // Adds what is new rather than replacing the history, which a tool may have compacted meanwhile.
    void write_back() {
        auto* session = runtime_.sessions.find(config_.id);
        if (!session) return;
        auto& messages = session->messages;
        const auto added = std::span(history_).subspan(recorded_);
        messages.insert(messages.end(), added.begin(), added.end());
        strip_step_notices(messages);

        session->prompt_tokens = prompt_tokens_;
        session->completion_tokens = completion_tokens_;
        session->total_tokens = total_tokens();
        session->status = final_status_;
    }

    AgentRuntime& runtime_;
    const TurnRequest& request_;
    const Stopwatch started_;
    const SessionConfig config_;
    const std::optional<std::string> workspace_id_;
    const std::shared_ptr<const ChatProvider> provider_;

    std::vector<Message> history_;
    bool added_system_message_ = false;
    /// How much of `history_` the session holds already.
    std::size_t recorded_ = 0;
    TurnTools tools_;
    std::uint64_t prompt_tokens_ = 0;
    std::uint64_t completion_tokens_ = 0;
    SessionRunStatus final_status_ = SessionRunStatus::Completed;
};

}  // namespace

Task<Result<std::string>> run_agent_turn(AgentRuntime& runtime, TurnRequest request) {
    const auto* session = runtime.sessions.find(request.session_id);
    if (!session) co_return fail("Session '{}' not found", request.session_id);
    Turn turn(runtime, request, *session);
    co_return co_await turn.run();
}

}  // namespace orva
