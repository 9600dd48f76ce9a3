/*
 * Supplies what the runtime tests share: one-line outlines of events and messages, tools that
 * record their calls, and helpers that start prompts and read their streams. A prompt runs as a
 * spawned task that writes its result into a Prompt object, while the test reads events from the
 * other end of a channel. The slow tool stays at a gate until the test opens it, which lets a test
 * act in the middle of a turn.
 */
#include "tests/runtime/runtime_fixture.h"

#include "storage/sqlite.h"

namespace orva::test {

// Members are added in the fixed order of this list and skipped when absent, so a successful
// result for call_1 with preview "uno" reads "tool_result call_1 ok uno". Durations and token
// counts are left out, which keeps expectations independent of timing.
std::string outline(const DomainEvent& event) {
    const auto json = domain_event_to_json(event);
    auto line = json["type"].get<std::string>();
    for (const auto* key : {"id", "tool_call_id", "code", "message", "text", "response"}) {
        if (const auto text = string_member(json, key)) line += " " + *text;
    }
    if (const auto preview = string_member(json, "output_preview")) {
        line += (json["success"] == true ? " ok " : " failed ") + *preview;
    }
    return line;
}

Texts outline(const std::vector<Message>& messages) {
    Texts lines;
    for (const auto& message : messages) {
        // A tool message names the call it answers, as in "tool call_1: text"; other roles have
        // nothing before the colon.
        const auto answers = message.tool_call_id ? " " + *message.tool_call_id : "";
        lines.push_back(fmt::format("{}{}: {}", role_name(message.role), answers, message.content));
    }
    return lines;
}

class RuntimeTest::RecordingTool final : public Tool {
public:
    RecordingTool(RuntimeTest& test, std::string name) : test_(test), name_(std::move(name)) {}

    ToolDefinition definition() const override { return {name_, "For tests", {{"type", "object"}}}; }

    // The start is recorded before the wait and the finish after it, so a call abandoned at the
    // gate appears in tools_started only. The gate is tested again after each wake-up.
    Task<ToolOutput> execute(Json arguments, ToolContext context) override {
        test_.tools_started.push_back(name_);
        test_.last_tool_context = std::move(context);
        while (name_ == "slow" && !test_.gate_open_) co_await test_.gate_.wait();
        test_.tools_finished.push_back(name_);
        co_return string_member(arguments, "text").value_or(name_ + " ran");
    }

private:
    // The registered tools write into the test object, so it must outlive their calls.
    RuntimeTest& test_;
    std::string name_;
};

RuntimeTest::RuntimeTest() {
    runtime.providers.register_provider(model.provider());
    for (const auto* name : {"echo", "note", "question", "slow"}) {
        runtime.tools.register_tool(std::make_unique<RecordingTool>(*this, name));
    }
}

SessionConfig RuntimeTest::config(NewSession choices) {
    choices.agent_id = "coder";
    choices.model = "small";
    // Agent and model are always overwritten, but a provider chosen by the test is kept, so that
    // it can name one that is not registered.
    if (choices.provider.empty()) choices.provider = "scripted";
    auto made = session_config_for(std::move(choices));
    made.system_prompt = "Be brief.";
    return made;
}

Texts RuntimeTest::offered_tools(std::size_t index) const {
    const auto request = model.requests().at(index);
    Texts names;
    for (const auto& tool : array_member(request.body, "tools")) names.push_back(tool["function"]["name"]);
    return names;
}

void RuntimeTest::open_gate() {
    // The flag has to be set before the notification: a woken tool checks it and would otherwise
    // wait again. Tools called later find it set and do not wait.
    gate_open_ = true;
    gate_.notify();
}

Task<> Prompt::read_until(std::string type) {
    // Reads at least one event, even if the last one already matches, so repeated calls move on to
    // the next match. The type is compared as a prefix of the outline, and a stream that ends
    // first fails in must.
    do {
        events.push_back(outline(must(co_await stream->receive())));
    } while (!events.back().starts_with(type));
}

Task<RuntimeResult<std::string>> Prompt::finish() {
    while (stream && !stream->finished()) {
        if (const auto event = co_await stream->receive()) events.push_back(outline(*event));
    }
    // The result is written by the task, so it can be read only after the join.
    co_await task.join();
    co_return must(result);
}

Task<std::string> SessionTest::create(NewSession choices) {
    co_return must(co_await manager.create_session(config(std::move(choices)))).id;
}

Prompt& SessionTest::send(std::string id, std::string text) {
    return start([this, id, text](Sender<DomainEvent> events) {
        return manager.send_prompt_to_session(id, text, std::move(events));
    });
}

Prompt& SessionTest::send(std::string id, session_command::SendMessages command) {
    // Capturing by reference is enough because start calls the request before it returns. The
    // command is moved from, so the request can be made only once.
    return start([&](Sender<DomainEvent> events) {
        command.events = std::move(events);
        return manager.send_messages_to_session(id, std::move(command));
    });
}

Prompt& SessionTest::start(std::function<Task<RuntimeResult<std::string>>(Sender<DomainEvent>)> request) {
    auto [sender, receiver] = make_channel<DomainEvent>(256);
    // The task below keeps a reference to this element, so prompts_ must not move its elements
    // when it grows.
    auto& prompt = prompts_.emplace_back(Prompt{.stream = std::move(receiver)});
    prompt.task = spawn([&prompt, task = request(std::move(sender))]() mutable -> Task<> {
        prompt.result = co_await std::move(task);
    });
    return prompt;
}

Task<Texts> SessionTest::stored_history(std::string id) {
    co_return outline(must(co_await storage->get_messages(std::move(id))));
}

void SessionTest::tamper(const std::string& sql) {
    // Changes the stored sessions through a separate connection, without the manager or its
    // storage taking part.
    must(must(sqlite::Connection::open("sessions.db")).execute_script(sql));
}

}  // namespace orva::test
