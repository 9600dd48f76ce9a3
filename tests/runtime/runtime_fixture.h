#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "runtime/session_manager.h"
#include "support/log.h"
#include "tests/support/async_test.h"
#include "tests/support/model_server.h"

namespace orva::test {

using Texts = std::vector<std::string>;

/// An event or a message in one line: "token Hola", "tool_result call_1 failed …", "user: Hola".
std::string outline(const DomainEvent& event);
Texts outline(const std::vector<Message>& messages);

/// A runtime whose provider "scripted" is `model`, with the tools "echo", "note" and "question", which answer
/// with their argument "text", and "slow", which does so once `open_gate` has been called.
class RuntimeTest : public testing::Test {
protected:
    RuntimeTest();

    /// Of a session on `model` whose system prompt is "Be brief.".
    static SessionConfig config(NewSession choices = {});

    Texts history(const std::string& id) const { return outline(runtime.sessions.find(id)->messages); }

    /// The names of the tools that the model was offered in its request number `index`.
    Texts offered_tools(std::size_t index) const;

    void open_gate();

    LogCapture log;
    ModelServer model;
    AgentRuntime runtime;
    Texts tools_started;
    Texts tools_finished;
    ToolContext last_tool_context;

private:
    class RecordingTool;

    bool gate_open_ = false;
    Notifier gate_;
};

/// A request to a session, running beside the test, and the reader of its events.
struct Prompt {
    /// Reads on until an event of `type` has come.
    Task<> read_until(std::string type);
    /// Reads to the stream's end, and yields the request's result.
    Task<RuntimeResult<std::string>> finish();

    std::optional<Receiver<DomainEvent>> stream;
    Texts events;
    std::optional<RuntimeResult<std::string>> result;
    TaskHandle task;
};

/// Adds a session manager with a real store.
class SessionTest : public RuntimeTest {
protected:
    Task<std::string> create(NewSession choices = {});

    Prompt& send(std::string id, std::string text = "Hola");
    Prompt& send(std::string id, session_command::SendMessages command);

    Task<Texts> stored_history(std::string id);
    SessionStatus status(const std::string& id) const { return manager.get_session_info(id)->status; }

    /// Runs SQL on the store's file behind the store's back.
    static void tamper(const std::string& sql);

    EventBus bus;
    std::shared_ptr<SessionStorage> storage = must(sqlite_storage_open({.path = "sessions.db"}));
    SessionManager manager{runtime, bus, storage};

private:
    Prompt& start(std::function<Task<RuntimeResult<std::string>>(Sender<DomainEvent>)> request);

    std::deque<Prompt> prompts_;
};

}  // namespace orva::test
