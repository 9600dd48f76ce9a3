#include "async/timeout.h"
#include "core/tool_registry.h"
#include "core/tool_schema.h"
#include "support/log.h"
#include "tests/support/async_test.h"

namespace orva {
namespace {

using test::must;
using testing::ElementsAre;

/// Waits as long as it is told, then names its caller.
class SlowTool final : public Tool {
    ToolDefinition definition() const override { return {.name = "slow"}; }

    Task<ToolOutput> execute(Json arguments, ToolContext context) override {
        co_await sleep_for(Duration(arguments.at("ms").get<int>()));
        co_return context.session_id;
    }
};

class Tools : public testing::Test {
protected:
    Tools() {
        registry.register_tool(std::make_unique<SlowTool>());
        registry.register_tool(make_blocking_tool(
            {.name = "echo"}, [](const Json& arguments) { return required_string_arg(arguments, "text"); }));
        registry.register_tool(
            make_blocking_tool({.name = "echo"}, [](const Json&) { return "the second"; }));
    }

    Task<std::optional<ToolResult>> call(std::string name, Json arguments) {
        return registry.execute_tool_by_name({"call-1", name, arguments}, {.session_id = "session-1"});
    }

    std::vector<std::string> offered(const std::vector<std::string>& allowed_tools) {
        std::vector<std::string> names;
        for (const auto& definition : registry.definitions(allowed_tools)) names.push_back(definition.name);
        return names;
    }

    ToolRegistry registry;
};

ASYNC_TEST_F(Tools, AResultCarriesTheCallsIdAndDuration) {
    const ToolResult result = must(co_await call("slow", {{"ms", 20}}));
    EXPECT_EQ(result.tool_call_id, "call-1");
    EXPECT_EQ(result.output, "session-1");
    EXPECT_GE(result.duration_ms, 20U);
    EXPECT_FALSE(result.is_error);
}

ASYNC_TEST_F(Tools, TheFirstToolOfExactlyThatNameIsCalled) {
    EXPECT_EQ(must(co_await call("echo", {{"text", "hola"}})).output, "hola");
    EXPECT_FALSE(co_await call("Echo", {}));
    EXPECT_FALSE(co_await call("echo ", {}));
}

ASYNC_TEST_F(Tools, AnArgumentThatIsNoStringIsMissing) {
    for (const char* arguments : {"{}", R"({"text":1})", R"(["text"])", "null"}) {
        const ToolResult result = must(co_await call("echo", must(parse_json(arguments))));
        EXPECT_TRUE(result.is_error);
        EXPECT_EQ(result.output, "Missing required argument: text");
    }
}

ASYNC_TEST_F(Tools, AnExceptionFailsTheCallButACancellationPasses) {
    const LogCapture log;
    EXPECT_FALSE(co_await with_timeout(5ms, call("slow", {{"ms", 600'000}})));
    EXPECT_THAT(log.lines(), testing::IsEmpty());
    EXPECT_TRUE(must(co_await call("slow", Json::object())).is_error);
}

TEST_F(Tools, AreOfferedInOrderOfRegistrationAsFarAsAllowed) {
    EXPECT_THAT(offered({"other", "*"}), ElementsAre("slow", "echo", "echo"));
    EXPECT_THAT(offered({"Echo", "slow"}), ElementsAre("slow"));
    EXPECT_THAT(offered({}), ElementsAre());
}

TEST(ToolPermission, OnlyTheExactWordsRestrict) {
    const std::map<std::string, std::string> policy{
        {"bash", "deny"}, {"write", "denied"}, {"edit", "ask"}, {"read", "Deny"}, {"*", "deny"}};
    EXPECT_EQ(tool_permission(policy, "bash"), ToolPermission::Deny);
    EXPECT_EQ(tool_permission(policy, "write"), ToolPermission::Deny);
    EXPECT_EQ(tool_permission(policy, "edit"), ToolPermission::Ask);
    EXPECT_EQ(tool_permission(policy, "read"), ToolPermission::Auto);
    EXPECT_EQ(tool_permission(policy, "grep"), ToolPermission::Auto);
}

TEST(ToolSchema, BuildsNestedSchemas) {
    ToolSchema schema;
    schema.required("mode", "string", "How").one_of({"a", "b"});
    schema.optional("rows", "array").items(ToolSchema().optional("tags", "array").items("string"));
    EXPECT_EQ(schema.build(), must(parse_json(R"({"type": "object", "required": ["mode"], "properties": {
        "mode": {"type": "string", "description": "How", "enum": ["a", "b"]},
        "rows": {"type": "array", "items": {"type": "object", "properties": {
            "tags": {"type": "array", "items": {"type": "string"}}}}}}})")));
}

}  // namespace
}  // namespace orva
