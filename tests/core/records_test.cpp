#include <gmock/gmock.h>

#include "core/index_snapshot.h"
#include "core/list_argument.h"
#include "core/message.h"
#include "core/proposal.h"
#include "core/session_config.h"

namespace orva {
namespace {

using testing::StartsWith;

/// What `text` is written back as, or why it does not read.
template <class T>
std::string rewritten(std::string_view text) {
    const auto record = read_record<T>(text);
    return record ? to_text(*record) : record.error();
}

template <class T>
void expect_rewritten(std::initializer_list<std::pair<std::string_view, std::string>> cases) {
    for (const auto& [text, expected] : cases) EXPECT_THAT(rewritten<T>(text), StartsWith(expected)) << text;
}

TEST(Records, Message) {
    expect_rewritten<Message>({
        {R"(["User","hola"])", R"({"role":"User","content":"hola","reasoning":""})"},
        {R"({"tokens":7,"tool_call_id":"c","tool_calls":null,"content":"","role":"Tool"})",
         R"({"role":"Tool","content":"","reasoning":"","tool_call_id":"c","tokens":7})"},
        {R"({"role":"error","content":"","tool_calls":[]})",
         R"({"role":"error","content":"","reasoning":"","tool_calls":[]})"},
        {R"(["Assistant","","why",[["c","read",{"b":1,"a":null}]]])",
         R"({"role":"Assistant","content":"","reasoning":"why",)"
         R"("tool_calls":[{"id":"c","name":"read","arguments":{"a":null,"b":1}}]})"},
        {R"({"role":"Error","content":""})", "unknown variant `Error`"},
        {R"({"role":"user","content":""})", "unknown variant `user`"},
        {R"({"role":"User"})", "missing field `content`"},
        {R"(["User"])", "invalid length 1, expected struct Message with 6 elements"},
        {R"(["User","","",[{"id":"c","name":"read"}]])", "missing field `arguments`"},
        {R"({"role":"User","content":"","tokens":4294967296})", "invalid value"},
    });
}

TEST(Records, Agent) {
    EXPECT_EQ(to_text(default_agent_config()),
              R"({"id":"default","name":"Default","description":"","icon":"🤖","provider":"opencode",)"
              R"("model":"default","system_prompt":"","allowed_tools":[],"tool_permissions":{},)"
              R"("is_default":false,"mode":null,"permissions":[],"prompt_composition":null})");

    // A member that is left out is empty; it does not come from the default agent.
    EXPECT_EQ(read_record<AgentConfig>(R"({"id":"a","systemPrompt":"x","mode":null})"),
              AgentConfig{.id = "a"});
    expect_rewritten<AgentConfig>({
        {"{}", "missing field `id`"},
        {"[]", "invalid length 0, expected struct AgentConfig with 13 elements"},
        {R"({"id":"a","name":null})", "invalid type"},
    });
}

TEST(Records, PromptLayer) {
    expect_rewritten<PromptLayerConfig>({
        {R"({"filter":[],"source":"me","type":"identity"})", R"({"type":"identity","source":"me"})"},
        {R"({"type":"tools","filter":[]})", R"({"type":"tools","filter":[]})"},
        {R"({"type":"context"})", R"({"type":"context","include":null})"},
        {R"(["agents_md"])", R"({"type":"agents_md"})"},
        {R"(["memory",3])", R"({"type":"memory","max_results":3,"kind":null,"owner":null,"enabled":null})"},
        {R"({"type":"Identity","source":"me"})", R"({"type":"Unknown"})"},
        {R"(["agents_md",1])", "invalid length"},
        {R"({"type":"memory","max_results":2.0})", "invalid type"},
        {R"({"type":"tools","type":"tools"})", "duplicate field `type`"},
        {"[]", "missing field `type`"},
    });
    expect_rewritten<PromptCompositionConfig>(
        {{"{}", R"({"layers":[]})"}, {R"({"layers":null})", "invalid type"}});
}

TEST(Records, Proposal) {
    expect_rewritten<Proposal>({
        {R"(["p","t","d","Bugfix",{"High":null},"InProgress",1,2])",
         R"({"id":"p","title":"t","description":"d","type":"Bugfix","priority":"High",)"
         R"("status":"InProgress","created_at":1,"updated_at":2})"},
        {R"({"priority":"low"})",
         "unknown variant `low`, expected one of `Low`, `Medium`, `High`, `Critical`"},
        {R"({"id":"p"})", "missing field `title`"},
    });
}

TEST(Records, IndexSnapshot) {
    expect_rewritten<StoreSnapshot>({
        {R"([2,[{"id":"c","content":"x","start_line":1,"end_line":2,"embedding":[1,0.1],"metadata":{}}]])",
         R"({"dimensions":2,"chunks":[{"id":"c","content":"x","file_path":null,"start_line":1,"end_line":2,)"
         R"("embedding":[1.0,0.1],"metadata":{}}]})"},
        {R"([2,[["c","x",null,1,2,null]]])", "invalid length 6, expected struct Chunk with 7 elements"},
        {R"({"chunks":[]})", "missing field `dimensions`"},
    });
}

TEST(SessionConfig, NewSessionHasItsOwnIdAndTheChosenModel) {
    const SessionConfig config = new_session_config("coder", "big");
    EXPECT_NE(config.id, new_session_config("coder", "big").id);
    EXPECT_EQ(config.agent.id, "coder");
    EXPECT_EQ(config.agent.model, "big");
    EXPECT_EQ(config.provider_config, (ProviderConfig{"opencode", "big"}));
    EXPECT_EQ(config.system_prompt.size(), 339U);
}

TEST(ListArgument, JoinsOnlyAnArrayOfStrings) {
    EXPECT_EQ(parse_list_arg(R"( [ "a", "b c" ] )"), "a,b c");
    EXPECT_EQ(parse_list_arg("[]"), "");
    EXPECT_EQ(parse_list_arg(" [1, 2] "), "[1, 2]");
    EXPECT_EQ(parse_list_arg(R"(["a"] b)"), R"(["a"] b)");
    EXPECT_EQ(parse_list_arg(" a, b "), "a, b");
}

}  // namespace
}  // namespace orva
