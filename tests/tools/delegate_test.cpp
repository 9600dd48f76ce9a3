/*
 * Runs the delegate tool against a scripted model server and inspects both the report it returns
 * and the requests the sub-agent sent. The tests cover which tools are passed on, which providers
 * a guest device may use, and how the task and the report are worded.
 */
#include "tools/delegate.h"

#include "support/log.h"
#include "support/text.h"
#include "tests/support/model_server.h"
#include "tests/tools/tool_call.h"
#include "tools/bash.h"
#include "tools/question.h"
#include "tools/read.h"
#include "tools/write.h"

namespace orva::test {
namespace {

using testing::HasSubstr;
using testing::StartsWith;

// The tool keeps working on `runtime`, so `runtime` is declared before it and destroyed after it.
// Replies come from `model`, which says "Hecho" unless a test scripts something else.
class Delegate : public testing::Test {
protected:
    Delegate() {
        runtime.providers.register_provider(model.provider("opencode"));
        runtime.providers.register_provider(model.provider("paid"));
        for (const auto make : {make_bash_tool, make_read_tool, make_write_tool, make_question_tool})
            runtime.tools.register_tool(make());
        model.otherwise(says("Hecho"));
    }

    ToolOutput call_as(ToolContext caller, Json arguments = {{"task", "mira"}}) {
        return run(tool->execute(std::move(arguments), std::move(caller)));
    }

    // Reads the tools from the last request the server received, so it shows what the model was
    // really offered.
    std::string tools_of_subagent(ToolContext caller) {
        must(call_as(std::move(caller)));
        const Json request = model.requests().back().body;
        std::vector<std::string> names;
        for (const Json& offered : array_member(request, "tools"))
            names.push_back(offered["function"]["name"]);
        return join(names, " ");
    }

    LogCapture log;
    ModelServer model;
    AgentRuntime runtime;
    std::unique_ptr<Tool> tool = make_delegate_tool(runtime);
};

TEST_F(Delegate, GivesNoToolThatTheCallerMayNotUseUnasked) {
    // The question tool is registered too, but a sub-agent does not get it.
    EXPECT_EQ(tools_of_subagent({}), "bash read write");
    EXPECT_EQ(tools_of_subagent({.allowed_tools = {"read", "delegate"}}), "read");
    // Without a say on `delegate`, a tool set to "ask" is withheld just like a denied one. Below,
    // `delegate` is itself set to "ask", and then `bash` is offered while `write` stays out.
    EXPECT_EQ(tools_of_subagent({.tool_permissions = {{"write", "denied"}, {"bash", "ask"}}}), "read");
    EXPECT_EQ(
        tools_of_subagent({.tool_permissions = {{"write", "deny"}, {"bash", "ask"}, {"delegate", "ask"}}}),
        "bash read");
}

TEST_F(Delegate, KeepsAnUnboundDeviceFromTheOwnersProviders) {
    const Json paid{{"task", "mira"}, {"provider", "paid"}};
    const ToolContext device{.owner_key = "device:1"};
    EXPECT_THAT(call_as(device, paid).error(),
                StartsWith("ERROR DEL SUB-AGENTE: el dispositivo invitado no puede usar el provider 'paid'"));
    // The refusal comes before anything is sent to the model.
    EXPECT_EQ(model.request_count(), 0u);

    EXPECT_TRUE(call_as(device));
    EXPECT_TRUE(call_as({.owner_key = "user:1"}, paid));
    // Set after the tool was made, and still seen by the next call.
    runtime.providers_shared = true;
    EXPECT_TRUE(call_as(device, paid));
}

TEST_F(Delegate, BriefsTheSubAgentAndCutsItsReportByCharacters) {
    // "ñ" takes two bytes and cannot fill a string directly. The limit counts characters: 8,000 of
    // them (16,000 bytes) are kept and the 8,001st is cut.
    const std::string longest = replace_all(std::string(8000, 'n'), "n", "ñ");
    model.script({says(longest + "ñ")});
    EXPECT_EQ(output_of(*tool, {{"task", "mira"}, {"context", "aquí"}, {"model", "small"}, {"max_steps", 0}}),
              "REPORTE DEL SUB-AGENTE:\n" + longest + "... (truncado, 8001 chars)");

    const Json request = model.requests().at(0).body;
    EXPECT_EQ(request["model"], "small");
    EXPECT_THAT(to_text(request["messages"][0]), HasSubstr("Tu misión: mira. Contexto: aquí. Trabaja"));
    EXPECT_EQ(request["messages"][1]["content"], "mira\n\nContexto adicional:\naquí");
    // A `max_steps` of 0 still gives one step, and the last step is offered no tools.
    EXPECT_TRUE(array_member(request, "tools").empty()) << "its one step is its last";

    EXPECT_THAT(error_of(*tool, {{"task", ""}, {"provider", "none"}}),
                StartsWith("ERROR DEL SUB-AGENTE: No provider 'none'"));
}

}  // namespace
}  // namespace orva::test
