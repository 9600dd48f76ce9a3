#pragma once

// The provider for every server that speaks the chat-completions protocol: the built-in ones and those
// that the owner adds.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "providers/chat_provider.h"

namespace orva {

inline constexpr std::string_view openai_base_url = "https://api.openai.com/v1";

/// Where the chat completions of the API at `base_url` are; without one, OpenAI's own.
std::string chat_completions_endpoint(std::optional<std::string_view> base_url);

struct OpenAiSettings {
    std::string name;
    /// What the provider was configured with. A request names its own model, and that one is sent.
    std::string model = "default";
    std::string api_key = {};
    std::optional<std::string> base_url = {};
    /// For one attempt of a plain call. For a streamed one, the longest silence before and within the reply.
    Duration timeout = 30s;
    /// For one attempt of a streamed call, the whole reply included.
    Duration stream_timeout = 60min;
    /// The wait before each repeated attempt, and so also their number.
    std::vector<Duration> retry_delays = {1s, 3s};
};

/// A client for any server that speaks the OpenAI chat-completions protocol with a bearer key.
class OpenAiProvider final : public ChatProvider {
public:
    explicit OpenAiProvider(OpenAiSettings settings) : settings_(std::move(settings)) {}

    const OpenAiSettings& settings() const { return settings_; }

    const std::string& name() const override { return settings_.name; }
    Task<Result<ChatResponse, AgentError>> chat(ChatRequest request) const override;
    Task<Result<ChatStream, AgentError>> chat_stream(ChatRequest request) const override;

private:
    OpenAiSettings settings_;
};

}  // namespace orva
