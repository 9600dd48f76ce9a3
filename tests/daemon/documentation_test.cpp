#include <gmock/gmock.h>

#include "support/encoding.h"
#include "support/text.h"
#include "tests/support/daemon.h"

namespace orva {
namespace {

using test::no_token;
using testing::HasSubstr;
using testing::StartsWith;

TEST(Documentation, IsServedToAnyoneOutsideCors) {
    const test::Daemon daemon;

    const auto document = daemon.get("/api-doc/openapi.json", no_token);
    EXPECT_EQ(document.status, 200);
    EXPECT_THAT(document.body, StartsWith(R"({"openapi":"3.1.0","info":{"title":"orva-agent-runtime")"));
    EXPECT_FALSE(document.headers.contains("access-control-allow-origin"));

    auto request = daemon.request(Method::Get, "/api-doc", {}, no_token);
    request.follow_redirects = false;
    const auto redirect = daemon.send(request);
    EXPECT_EQ(redirect.status, 303);
    EXPECT_EQ(redirect.headers.find("location"), "/api-doc/");

    EXPECT_THAT(daemon.get("/api-doc/", no_token).body, HasSubstr("/api-doc/openapi.json"));
    EXPECT_THAT(daemon.get("/api-doc/swagger-ui-bundle.js", no_token).body, HasSubstr("SwaggerUIBundle"));
    EXPECT_EQ(daemon.get("/api-doc/no/such.js", no_token).status, 404);
    EXPECT_EQ(daemon.post("/api-doc/openapi.json", {}, no_token).status, 405);
}

/// Makes requests as a client generated from the document would: with every parameter and member that it
/// describes, each given the simplest value of its schema.
class DocumentedClient {
public:
    explicit DocumentedClient(const test::Daemon& daemon)
        : daemon_(daemon), document_(daemon.get("/api-doc/openapi.json", no_token).json) {}

    const Json& document() const { return document_; }

    /// Null when the document has no such operation.
    Json operation(Method method, const std::string& path) const {
        const Json& paths = document_.at("paths");
        const Json item = paths.contains(path) ? paths.at(path) : Json::object();
        return item.value(to_ascii_lower(method_name(method)), Json());
    }

    test::Reply call(Method method, const std::string& path, const test::Token& token = {}) const {
        const Json described = operation(method, path);
        std::string target = path;
        std::vector<std::string> query;
        const Json parameters = described.value("parameters", Json::array());
        for (const Json& parameter : parameters) {
            const std::string name = parameter["name"];
            if (parameter["in"] == "path") {
                target = replace_all(target, "{" + name + "}", "x");
            } else {
                const Json value = sample_of(parameter["schema"]);
                query.push_back(
                    name + "=" +
                    percent_encode(value.is_string() ? value.get<std::string>() : to_text(value)));
            }
        }
        if (!query.empty()) target += "?" + join(query, "&");
        const Json* body = find_pointer("/requestBody/content/application~1json/schema", described);
        return daemon_.send(daemon_.request(method, target, body ? sample_of(*body) : Json(), token));
    }

private:
    static const Json* find_pointer(const std::string& pointer, const Json& value) {
        const Json::json_pointer place(pointer);
        return value.contains(place) ? &value.at(place) : nullptr;
    }

    Json sample_of(const Json& schema) const {
        if (schema.contains("$ref")) {
            return sample_of(document_.at(Json::json_pointer(schema["$ref"].get<std::string>().substr(1))));
        }
        if (schema.contains("enum")) return schema["enum"].front();
        const Json& types = schema.value("type", Json());
        const std::string type = types.is_array() ? types.front() : types.is_string() ? types : "";
        if (type == "string") return "x";
        if (type == "integer" || type == "number") return 1;
        if (type == "boolean") return false;
        if (type == "array") return Json::array({sample_of(schema.value("items", Json::object()))});
        Json object = Json::object();
        const Json properties = schema.value("properties", Json::object());
        for (const auto& [name, member] : properties.items()) {
            object[name] = sample_of(member);
        }
        return object;
    }

    const test::Daemon& daemon_;
    Json document_;
};

TEST(Documentation, SaysWhichOperationsNeedTheBearerToken) {
    const test::Daemon daemon;
    const DocumentedClient client(daemon);
    EXPECT_EQ(client.document().value("/components/securitySchemes/bearer/scheme"_json_pointer, ""),
              "bearer");
    const Json everywhere = client.document().value("security", Json::array());
    for (const auto& [path, item] : client.document()["paths"].items()) {
        for (const auto& [method, operation] : item.items()) {
            // An empty requirement among the others lets a request in without any.
            const Json security = operation.value("security", everywhere);
            const bool is_open = security.empty() || std::ranges::count(security, Json::object()) > 0;
            const auto reply = client.call(parse_method(to_ascii_upper(method)), path, no_token);
            EXPECT_EQ(reply.status == 401, !is_open) << method << " " << path;
            EXPECT_EQ(operation["responses"].contains("401"), !security.empty()) << method << " " << path;
        }
    }
}

// A request that holds all that the document describes gets past the checks of its form, whatever the
// handler then makes of the values.
TEST(Documentation, DescribesTheBodyAndQueryThatEachHandlerReads) {
    const test::Daemon daemon({.environment = {{"CHROME", "/no/such/browser"}}});
    const DocumentedClient client(daemon);
    using enum Method;
    const std::pair<Method, std::string> operations[] = {
        {Post, "/api/v1/sessions/{id}/command"},
        {Post, "/api/v1/sessions/{id}/prompt-async"},
        {Post, "/api/v1/auth/users/import/approve"},
        {Post, "/api/v1/auth/users/import/reject"},
        {Post, "/api/v1/voice/speak"},
        {Post, "/api/v1/voice/synthesize"},
        {Post, "/api/v1/agents/{id}"},
        {Post, "/api/v1/browser/command"},
        {Post, "/api/v1/browser/mission"},
        {Get, "/api/v1/files/content"},
        {Get, "/api/v1/files/exists"},
        {Delete, "/api/v1/files/delete"},
        {Get, "/api/v1/find/file"},
        {Get, "/api/v1/sessions/summaries"},
    };
    for (const auto& [method, path] : operations) {
        ASSERT_TRUE(client.operation(method, path).is_object()) << path;
        const auto reply = client.call(method, path);
        EXPECT_THAT(reply.status, testing::Not(testing::AnyOf(400, 415, 422))) << path << ": " << reply.body;
    }
}

}  // namespace
}  // namespace orva
