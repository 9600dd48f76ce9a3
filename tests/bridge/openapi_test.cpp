/*
 * Builds the OpenAPI document and holds it against the route table and against itself. Two tests
 * parse it, to compare its operations with `api_routes` and to follow its references; the last
 * searches the raw text, because the order of members is part of what is checked.
 */
#include <gmock/gmock.h>

#include "bridge/openapi/document.h"
#include "bridge/routes.h"
#include "support/text.h"
#include "tests/support/async_test.h"

namespace orva {
namespace {

using testing::HasSubstr;

// Compares paths as text, so a placeholder must be spelled alike in the document and in the route.
bool is_served(Method method, std::string_view path) {
    return std::ranges::any_of(
        api_routes(), [&](const Route& route) { return route.method == method && route.path == path; });
}

TEST(OpenApi, EveryOperationIsServedAndHasAnIdOfItsOwn) {
    const Json document = test::must(parse_json(build_openapi_document()));
    std::set<std::string> ids;
    for (const auto& [path, item] : document["paths"].items()) {
        for (const auto& [method, operation] : item.items()) {
            // `insert` reports false for an id already seen, which is how a duplicate shows.
            EXPECT_TRUE(ids.insert(operation["operationId"]).second) << operation["operationId"];
            // The path of the document itself is exempt from the lookup. Methods are lower-case
            // keys there, hence the upper-casing before parsing.
            EXPECT_TRUE(path == "/api-doc/openapi.json" ||
                        is_served(parse_method(to_ascii_upper(method)), path))
                << method << " " << path;
        }
    }
    // Exact counts, to be changed along with the routes: 96 operations on 83 paths, as some paths
    // answer several methods.
    EXPECT_EQ(ids.size(), 96u);
    EXPECT_EQ(document["paths"].size(), 83u);
}

TEST(OpenApi, EveryReferenceResolves) {
    const Json document = test::must(parse_json(build_openapi_document()));
    // Flattening gives one entry per leaf, keyed by its whole path, so a single loop finds
    // references at any depth.
    const Json leaves = document.flatten();
    std::set<std::string> referred;
    for (const auto& [place, value] : leaves.items()) {
        if (!place.ends_with("/$ref")) continue;
        referred.insert(value);
        // Dropping the "#" turns "#/components/schemas/PromptRequest" into a JSON pointer.
        EXPECT_TRUE(document.contains(Json::json_pointer(value.get<std::string>().substr(1)))) << place;
    }
    // The set holds each target once, so a schema that nothing refers to makes the numbers differ.
    EXPECT_EQ(referred.size(), document["components"]["schemas"].size());
}

TEST(OpenApi, MembersKeepTheirOrder) {
    const std::string document = build_openapi_document();
    EXPECT_THAT(
        document,
        HasSubstr(R"("post":{"tags":["sessions"],"operationId":"send_prompt","parameters":[{"name":"id",)"
                  R"("in":"path","description":"Session ID","required":true,"schema":{"type":"string"}}],)"
                  R"("requestBody":{"content":{"application/json":{"schema":)"
                  R"({"$ref":"#/components/schemas/PromptRequest"}}},"required":true},"responses":{"200":)"
                  R"({"description":"SSE stream of responses","content":{"text/event-stream":{}}},)"
                  R"("400":{"description":"No prompt and no messages, or empty ones"},)"
                  R"("401":{"description":"Falta el token Bearer, o el de un dispositivo revocado"},)"
                  R"("403":{"description":"Página de otro sitio sin un token que nombre a alguien"},)"
                  R"("404":{"description":"Session not found"},)"
                  R"("422":{"description":"Body is not an object of these members",)"
                  R"("content":{"text/plain":{"schema":{"type":"string"}}}}}})"));
    // `required` puts role before content while the properties run the other way, so the two lists
    // cannot share one order.
    EXPECT_THAT(document,
                HasSubstr(R"("PromptMessage":{"type":"object","required":["role","content"],"properties":{)"
                          R"("content":{"type":"string"},"role":{"type":"string"},"tool_call_id":{"type":)"
                          R"(["string","null"]},"tool_calls":{"type":["array","null"],"items":{}}}})"));
}

}  // namespace
}  // namespace orva
