#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "async/task.h"
#include "providers/agent_error.h"
#include "providers/chat.h"
#include "support/result.h"

namespace orva {

/// The events of one reply, in order, read from the server as they are asked for. A stream that ends
/// without `Done` counts as done. Destroying it gives up the rest of the reply.
class ChatStream {
public:
    /// Where a provider's events come from.
    class Source {
    public:
        virtual ~Source() = default;
        /// The next event; nothing once the reply has ended.
        virtual Task<std::optional<ChatStreamEvent>> next() = 0;
    };

    explicit ChatStream(std::unique_ptr<Source> source) : source_(std::move(source)) {}

    /// The next event; nothing once the reply has ended. The stream must outlive the wait.
    Task<std::optional<ChatStreamEvent>> receive() { return source_->next(); }

private:
    std::unique_ptr<Source> source_;
};

/// The way to a language model. A provider never changes, and any number of tasks on the event loop may
/// call it at once. A call owns all it needs, so it may outlive the provider.
class ChatProvider {
public:
    virtual ~ChatProvider() = default;

    virtual const std::string& name() const = 0;

    /// Asks for one complete reply.
    virtual Task<Result<ChatResponse, AgentError>> chat(ChatRequest request) const = 0;

    /// Asks for a reply piece by piece, and completes once the server has accepted. Nothing is retried
    /// after that.
    virtual Task<Result<ChatStream, AgentError>> chat_stream(ChatRequest request) const = 0;

    virtual std::size_t estimate_tokens(std::string_view text) const { return text.size() / 4 + 1; }
};

}  // namespace orva
