/*
 * Checks the daemon's OpenAPI document against what its handlers really answer, in both
 * directions: what the document admits is sent and must be taken, and what a handler refuses must
 * be invalid by the schema and its status declared. `DocumentedClient` fetches the document once
 * and builds requests from its parameters and schemas, while `fits` plays the validator and judges
 * bodies without sending them. Most checks therefore come in pairs, one against the schema and one
 * against a live daemon, and a change to a handler or to the document alone makes the pair
 * disagree.
 */
#include <map>
#include <set>

#include <gmock/gmock.h>

#include "support/encoding.h"
#include "support/regex.h"
#include "support/text.h"
#include "support/utf8.h"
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
    // Otherwise the client would go on to `/api-doc/` and the 303 with its location would never be
    // seen.
    request.follow_redirects = false;
    const auto redirect = daemon.send(request);
    EXPECT_EQ(redirect.status, 303);
    EXPECT_EQ(redirect.headers.find("location"), "/api-doc/");

    EXPECT_THAT(daemon.get("/api-doc/", no_token).body, HasSubstr("/api-doc/openapi.json"));
    EXPECT_THAT(daemon.get("/api-doc/swagger-ui-bundle.js", no_token).body, HasSubstr("SwaggerUIBundle"));
    EXPECT_EQ(daemon.get("/api-doc/no/such.js", no_token).status, 404);
    EXPECT_EQ(daemon.post("/api-doc/openapi.json", {}, no_token).status, 405);
}

TEST(Documentation, IsFramedByNoOtherSite) {
    const test::Daemon daemon;
    // Both spellings of the page are tried, and both headers on each: browsers that do not know
    // `frame-ancestors` still heed `x-frame-options`.
    for (const auto* page : {"/api-doc/", "/api-doc/index.html"}) {
        const auto reply = daemon.get(page, no_token);
        EXPECT_EQ(reply.header("content-security-policy"), "frame-ancestors 'self'") << page;
        EXPECT_EQ(reply.header("x-frame-options"), "SAMEORIGIN") << page;
    }
}

/// Makes requests as a client generated from the document would: with every parameter and member that it
/// describes, each given its value in `given` or else the simplest value of its schema. A value given for
/// anything that the document does not describe fails the test.
class DocumentedClient {
public:
    // The document is read once and kept, but the daemon is held by reference and has to outlive
    // the client.
    explicit DocumentedClient(const test::Daemon& daemon)
        : daemon_(daemon), document_(daemon.get("/api-doc/openapi.json", no_token).json) {}

    const Json& document() const { return document_; }

    /// Null when the document has no such operation.
    Json operation(Method method, const std::string& path) const {
        const Json& paths = document_.at("paths");
        // A path that is not described becomes an empty object, so that the lookup of the method
        // below yields null in place of throwing. The document writes its methods in lower case.
        const Json item = paths.contains(path) ? paths.at(path) : Json::object();
        return item.value(to_ascii_lower(method_name(method)), Json());
    }

    /// The schema of the operation's JSON body, its reference followed; null without one.
    Json body_schema(Method method, const std::string& path) const {
        const Json described = operation(method, path);
        // `~1` is how a JSON pointer writes a slash within a key, so the key meant is
        // `application/json`. The result points into `described`, which is why that is a local and
        // not a temporary.
        const Json* schema = find_pointer("/requestBody/content/application~1json/schema", described);
        if (!schema || !schema->contains("$ref")) return schema ? *schema : Json();
        // A reference such as `#/components/schemas/PromptRequest` loses its `#` and is then a
        // JSON pointer into the document. One reference is followed, not a chain of them.
        return document_.at(Json::json_pointer(schema->at("$ref").get<std::string>().substr(1)));
    }

    /// Null when the operation has no such parameter.
    Json parameter_schema(Method method, const std::string& path, const std::string& name) const {
        // The operation itself must exist: `value` throws on the null that `operation` returns for
        // an unknown one.
        for (const Json& parameter : operation(method, path).value("parameters", Json::array())) {
            if (parameter["name"] == name) return parameter["schema"];
        }
        return nullptr;
    }

    // Looks the status up by its text, since the keys of `responses` are strings: 404 is sought as
    // `"404"`. Throws, and so fails the test, when there is no such operation.
    bool declares(Method method, const std::string& path, int status) const {
        return operation(method, path).value("responses", Json::object()).contains(std::to_string(status));
    }

    // Shares out `given` between the parameters and the members of the body, parameters first.
    // With `{"id": session, "prompt": "Hola"}` for the prompt route, `id` goes into the path and
    // `prompt` replaces its sample in the body. All that is left unsaid is filled from the
    // schemas, so use `send` to leave a member out.
    test::Reply call(Method method, const std::string& path, const Json& given = Json::object(),
                     const test::Token& token = {}) const {
        const Json described = operation(method, path);
        // A copy from which each value is struck out once it has found its place; what remains at
        // the end has no place in the document.
        Json unused = given;
        const std::string target = target_of(described, path, unused);
        ClientRequest request = daemon_.request(method, target, {}, token);
        if (const Json* body = find_pointer("/requestBody/content/application~1json/schema", described)) {
            Json sample = sample_of(*body);
            for (auto& [name, value] : sample.items()) {
                // Only members that the sample already has are replaced. A name that the schema
                // lacks stays in `unused` and is reported below.
                if (unused.contains(name)) value = take(unused, name);
            }
            request = daemon_.request(method, target, sample, token);
        } else if (find_pointer("/requestBody/content/text~1plain", described)) {
            request.headers.add("content-type", "text/plain; charset=utf-8");
            request.body = "x";
        }
        // An expectation and not an assertion, so the request is still sent and the caller gets a
        // reply to look at.
        EXPECT_THAT(unused, testing::IsEmpty())
            << method_name(method) << " " << path << " describes none of these";
        return daemon_.send(std::move(request));
    }

    /// With the parameters that the document describes, and `body` as it stands.
    test::Reply send(Method method, const std::string& path, const Json& given, const Json& body,
                     const test::Token& token = {}) const {
        Json unused = given;
        const std::string target = target_of(operation(method, path), path, unused);
        EXPECT_THAT(unused, testing::IsEmpty())
            << method_name(method) << " " << path << " describes none of these";
        return daemon_.send(daemon_.request(method, target, body, token));
    }

private:
    // Fills the path's placeholders and collects every other parameter into the query. Takes what
    // it uses out of `given`, which is how `call` and `send` learn what the document did not
    // describe.
    std::string target_of(const Json& described, const std::string& path, Json& given) const {
        std::string target = path;
        std::vector<std::string> query;
        const Json parameters = described.value("parameters", Json::array());
        for (const Json& parameter : parameters) {
            const std::string name = parameter["name"];
            const Json value = given.contains(name) ? take(given, name) : sample_of(parameter["schema"]);
            // A string goes in bare, as its JSON text would bring its quotes along; a number such
            // as -1 goes in as its JSON text.
            const std::string text = value.is_string() ? value.get<std::string>() : to_text(value);
            if (parameter["in"] == "path") {
                target = replace_all(target, "{" + name + "}", percent_encode(text));
            } else {
                query.push_back(name + "=" + percent_encode(text));
            }
        }
        if (!query.empty()) target += "?" + join(query, "&");
        return target;
    }

    // Reads and removes in one step, so that a value serves one place only. The callers check
    // first that the name is there.
    static Json take(Json& given, const std::string& name) {
        Json value = given[name];
        given.erase(name);
        return value;
    }

    // Null when there is nothing at that place. The pointer reaches into `value` and is good only
    // as long as that lives unchanged.
    static const Json* find_pointer(const std::string& pointer, const Json& value) {
        const Json::json_pointer place(pointer);
        return value.contains(place) ? &value.at(place) : nullptr;
    }

    // Builds a value by descending through references, array items and properties. An example wins
    // over the words of an enum, and these over the bare type, because an example is the likeliest
    // to get past a handler's checks. The descent has no end of its own, so a schema sampled here
    // may not contain itself.
    Json sample_of(const Json& schema) const {
        if (schema.contains("$ref")) {
            return sample_of(document_.at(Json::json_pointer(schema["$ref"].get<std::string>().substr(1))));
        }
        if (schema.contains("examples")) return schema["examples"].front();
        if (schema.contains("enum")) return schema["enum"].front();
        const Json& types = schema.value("type", Json());
        // Of several types the first counts: `["string","null"]` is sampled as a string, so a
        // member that may be null is still sent with a value.
        const std::string type = types.is_array() ? types.front() : types.is_string() ? types : "";
        if (type == "string") return "x";
        if (type == "integer" || type == "number") return 1;
        if (type == "boolean") return false;
        // One element and not none, so that the schema of the items is put to the test too.
        if (type == "array") return Json::array({sample_of(schema.value("items", Json::object()))});
        // Reached for objects and for schemas that name no type; without properties the sample is
        // `{}`.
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

/// Whether null fits `schema`, as far as its type says. No schema at all admits anything.
bool admits_null(const Json& schema) {
    // The callers pass null for a member that a schema does not mention. That counts as admitting
    // null, so their `EXPECT_FALSE` also fails when the member is not described at all.
    const Json type = schema.is_object() ? schema.value("type", Json()) : Json();
    return type.is_null() || type == "null" || (type.is_array() && std::ranges::count(type, "null") > 0);
}

bool has_type(const Json& type, const Json& value) {
    // A list of types is met by any one of them: null has the type `["string","null"]` by way of
    // its second entry.
    if (type.is_array())
        return std::ranges::any_of(type, [&](const Json& each) { return has_type(each, value); });
    if (type == "string") return value.is_string();
    // Goes by how the number was parsed: 1 is an integer here, 1.0 is not, while both are a
    // `number`.
    if (type == "integer") return value.is_number_integer();
    if (type == "number") return value.is_number();
    if (type == "boolean") return value.is_boolean();
    if (type == "array") return value.is_array();
    if (type == "object") return value.is_object();
    return type == "null" && value.is_null();
}

/// `pattern` as a validator reads it, in the dialect of ECMA-262, whose `\s` is not quite ours.
std::string as_ecma_reads(std::string_view pattern) {
    // The escapes stand here as text, for the regex to decode. The set has U+FEFF but not U+0085,
    // and the tests of blank texts below try both.
    constexpr std::string_view space =
        R"(\t\n\v\f\r \u00A0\u1680\u2000-\u200A\u2028\u2029\u202F\u205F\u3000\uFEFF)";
    std::string read;
    bool in_class = false;
    // Walks the pattern once and replaces only `\s` and `\S`. For example `^\s*\S` becomes
    // `^[...]*[^...]`, with the set above in place of the dots, and `[\s/]` becomes `[.../]`.
    for (std::size_t at = 0; at < pattern.size(); ++at) {
        const char each = pattern[at];
        // An escape is consumed as a pair, so `\[` and `\]` neither open nor close a class. A
        // backslash at the very end has no partner and is copied like any other character.
        if (each == '\\' && at + 1 < pattern.size()) {
            const char escaped = pattern[++at];
            if (escaped == 's') {
                // Within a class the set is spliced in without brackets of its own, since a
                // bracket there would be taken as a character or a nested class.
                read += in_class ? std::string(space) : fmt::format("[{}]", space);
            } else if (escaped == 'S' && !in_class) {
                read += fmt::format("[^{}]", space);
            } else {
                read += {each, escaped};
            }
            continue;
        }
        if (each == '[') in_class = true;
        if (each == ']') in_class = false;
        read += each;
    }
    return read;
}

/// Whether `value` fits `schema`, as a validator reads the members that the document uses; references are
/// followed in `document`.
bool fits(const Json& document, const Json& schema, const Json& value) {
    const auto fits_each = [&](const Json& member_schema, const Json& member) {
        return fits(document, member_schema, member);
    };
    // Ends the matter at once: keywords that stand beside a reference are not looked at.
    if (schema.contains("$ref")) {
        return fits_each(document.at(Json::json_pointer(schema["$ref"].get<std::string>().substr(1))), value);
    }
    if (schema.contains("type") && !has_type(schema["type"], value)) return false;
    if (schema.contains("enum") && std::ranges::count(schema["enum"], value) == 0) return false;
    // Only one alternative has to fit, and the keywords next to `anyOf` hold as well, so the
    // checks go on after it.
    if (schema.contains("anyOf") &&
        std::ranges::none_of(schema["anyOf"], [&](const Json& each) { return fits_each(each, value); })) {
        return false;
    }
    // Limits bind only values of their own kind. Null under a schema of `["string","null"]` with a
    // `minLength` of 1 passes the type check and meets none of the blocks below, so it fits.
    if (value.is_number()) {
        if (schema.contains("minimum") && value < schema["minimum"]) return false;
        if (schema.contains("maximum") && value > schema["maximum"]) return false;
    }
    if (value.is_string()) {
        const std::string text = value;
        // JSON Schema measures a text in characters and not in bytes: `mí` has a length of 2,
        // though it takes 3 bytes in UTF-8.
        const std::size_t length = count_chars(text);
        if (length < schema.value("minLength", 0u) || length > schema.value("maxLength", std::size_t(-1))) {
            return false;
        }
        if (schema.contains("pattern") &&
            !Regex(as_ecma_reads(schema["pattern"].get<std::string>())).is_match(text)) {
            return false;
        }
    }
    // Every element has to fit `items`, and with `contains` enough of them have to fit that too,
    // one unless `minContains` says otherwise. An empty array passes the first trivially but has a
    // count of 0, and so fails a plain `contains`.
    if (value.is_array()) {
        if (value.size() < schema.value("minItems", 0u) ||
            value.size() > schema.value("maxItems", std::size_t(-1))) {
            return false;
        }
        const Json items = schema.value("items", Json::object());
        if (std::ranges::any_of(value, [&](const Json& each) { return !fits_each(items, each); }))
            return false;
        if (schema.contains("contains") && std::ranges::count_if(value, [&](const Json& each) {
                                               return fits_each(schema["contains"], each);
                                           }) < schema.value("minContains", 1)) {
            return false;
        }
    }
    if (value.is_object()) {
        // Asks only whether the name is there. A required member that is null passes here, and it
        // is left to the type in its own schema to refuse it.
        for (const Json& name : schema.value("required", Json::array())) {
            if (!value.contains(name)) return false;
        }
        const Json properties = schema.value("properties", Json::object());
        // Holds for the members that `properties` does not name. Absent, it is the empty schema,
        // which any value fits, so unknown members are admitted.
        const Json others = schema.value("additionalProperties", Json::object());
        for (const auto& [name, member] : value.items()) {
            if (!fits_each(properties.contains(name) ? properties[name] : others, member)) return false;
        }
    }
    return true;
}

TEST(Documentation, SaysWhichOperationsNeedTheBearerToken) {
    const test::Daemon daemon;
    const DocumentedClient client(daemon);
    EXPECT_EQ(client.document().value("/components/securitySchemes/bearer/scheme"_json_pointer, ""),
              "bearer");
    // The requirement for the whole document, which an operation takes over unless it states its
    // own, be it an empty list.
    const Json everywhere = client.document().value("security", Json::array());
    for (const auto& [path, item] : client.document()["paths"].items()) {
        for (const auto& [method, operation] : item.items()) {
            // An empty requirement among the others lets a request in without any.
            const Json security = operation.value("security", everywhere);
            const bool is_open = security.empty() || std::ranges::count(security, Json::object()) > 0;
            const auto reply = client.call(parse_method(to_ascii_upper(method)), path, {}, no_token);
            // Compares the two as equals, so it fails both for a protected operation that answers
            // without a token and for an open one that asks for it.
            EXPECT_EQ(reply.status == 401, !is_open) << method << " " << path;
            // Goes by whether there is any requirement, not by `is_open`: where the token is
            // optional the list holds an empty entry and is not itself empty, so the 401 still has
            // to be described.
            EXPECT_EQ(operation["responses"].contains("401"), !security.empty()) << method << " " << path;
        }
    }
}

// A request that holds all that the document describes gets past the checks of its form, whatever the
// handler then makes of the values.
TEST(Documentation, DescribesTheBodyAndQueryThatEachHandlerReads) {
    // There is no browser at this path, so the browser operations cannot start a real one during
    // the test.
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
        {Post, "/api/v1/permissions/{id}/reply"},
        {Post, "/api/v1/questions/{id}/reply"},
        {Post, "/api/v1/questions/{id}/reject"},
        {Post, "/api/v1/proposals"},
        {Patch, "/api/v1/proposals/{id}"},
        {Post, "/api/v1/pipelines"},
        {Post, "/api/v1/pipelines/{id}/execute"},
        {Post, "/api/v1/config"},
        {Post, "/api/v1/memory"},
        {Post, "/api/v1/workspaces"},
    };
    for (const auto& [method, path] : operations) {
        ASSERT_TRUE(client.operation(method, path).is_object()) << path;
        const auto reply = client.call(method, path);
        // Only the statuses that blame the form of a request fail here. The sampled ids and paths
        // may well name nothing, so a 404 or a 500 is no objection.
        EXPECT_THAT(reply.status, testing::Not(testing::AnyOf(400, 415, 422))) << path << ": " << reply.body;
    }

    // A proposal made from the document can be changed through it, to each status that it names.
    const std::string proposal = client.call(Post, "/api/v1/proposals").json.value("id", "");
    const Json statuses = client.document().at(
        "/paths/~1api~1v1~1proposals~1{id}/patch/requestBody/content/application~1json/schema/properties/status/examples"_json_pointer);
    // An empty list would let the loop below pass without a single try. A status added to the
    // document has to be counted here as well.
    EXPECT_EQ(statuses.size(), 6);
    for (const Json& status : statuses) {
        // `id` goes into the path and `status` into the body, whose other members keep their
        // sampled values.
        EXPECT_EQ(client.call(Patch, "/api/v1/proposals/{id}", {{"id", proposal}, {"status", status}}).status,
                  200)
            << status;
    }
}

// Each action of a browser command, with only the members that the document says it needs, is not refused
// for its form; and without one of them, or with one of them null, it is. A mission checks its steps before
// it runs any.
TEST(Documentation, SaysWhichMembersEachBrowserActionNeeds) {
    const test::Daemon daemon({.environment = {{"CHROME", "/no/such/browser"}}});
    const DocumentedClient client(daemon);
    // Wraps the command as the only step of a mission. The mission route is used because it
    // answers 200 once the steps pass the check of their form, even with no browser to run them,
    // so 200 and 400 tell the form alone.
    const auto mission_of = [&](const Json& command) {
        return daemon.post("/api/v1/browser/mission", {{"steps", {command}}}).status;
    };
    const Json& alternatives = client.document().at("/components/schemas/BrowserCommand/anyOf"_json_pointer);
    // Gathers the actions of all alternatives, to be compared at the end with the enum. An action
    // that is named there but has no alternative, or the other way about, would otherwise go
    // unnoticed.
    std::set<std::string> actions;
    for (const Json& alternative : alternatives) {
        const std::vector<std::string> needs = alternative.value("required", std::vector<std::string>());
        for (const std::string action : alternative.at("/properties/action/enum"_json_pointer)) {
            actions.insert(action);
            Json command{{"action", action}};
            for (const std::string& member : needs) command[member] = "x";
            EXPECT_EQ(mission_of(command), 200) << command;
            for (const std::string& member : needs) {
                // It is the alternative itself that has to rule null out. A member that it
                // requires but gives no type would count as admitting null and fail.
                EXPECT_FALSE(
                    admits_null(alternative.value("properties", Json::object()).value(member, Json())))
                    << member;
                // Starts anew from the full command for each member, so that exactly one is wrong
                // at a time: first null, then gone.
                Json lacking = command;
                lacking[member] = nullptr;
                EXPECT_EQ(mission_of(lacking), 400) << lacking;
                lacking.erase(member);
                EXPECT_EQ(mission_of(lacking), 400) << lacking;
            }
        }
    }
    const Json named =
        client.document().at("/components/schemas/BrowserCommand/properties/action/enum"_json_pointer);
    EXPECT_EQ(actions, named.get<std::set<std::string>>());
}

// A prompt needs a text or messages, and null is neither.
TEST(Documentation, SaysThatAPromptNeedsATextOrMessages) {
    const test::Daemon daemon;
    const DocumentedClient client(daemon);
    const std::string session = daemon.create_session();
    const Json& alternatives = client.document().at("/components/schemas/PromptRequest/anyOf"_json_pointer);
    // Stops the test if the alternatives change, since the loop would otherwise check fewer or
    // other cases than the two it is meant for.
    ASSERT_EQ(alternatives.size(), 2u);
    for (const Json& alternative : alternatives) {
        const std::string member = alternative.at("required").at(0);
        EXPECT_FALSE(admits_null(alternative.value("properties", Json::object()).value(member, Json())))
            << member;
        // Uses `send`, because `call` would fill in the other member from its sample and the body
        // would then have what it needs.
        const auto reply =
            client.send(Method::Post, "/api/v1/sessions/{id}/prompt", {{"id", session}}, {{member, nullptr}});
        EXPECT_EQ(reply.status, 400) << member << ": " << reply.body;
    }
}

// A member that a handler needs is required and not null; without it, or null, the handler refuses the body.
TEST(Documentation, SaysWhichMembersANewPipelineOrProposalNeeds) {
    const test::Daemon daemon;
    const DocumentedClient client(daemon);
    const std::pair<std::string, std::string> needs[] = {
        {"/api/v1/pipelines", "name"}, {"/api/v1/pipelines", "script"}, {"/api/v1/proposals", "title"}};
    for (const auto& [path, member] : needs) {
        const Json schema = client.body_schema(Method::Post, path);
        EXPECT_THAT(schema.value("required", Json::array()), testing::Contains(member)) << path;
        EXPECT_FALSE(admits_null(schema.at("properties").at(member))) << path << " " << member;
        // Here `call` is wanted: it supplies every other member, so the null is the only thing
        // left to refuse.
        EXPECT_EQ(client.call(Method::Post, path, {{member, nullptr}}).status, 400) << path << " " << member;
        // One body for both routes, holding the needed members of each. For `script` it is sent
        // with `name` and `title` alone.
        Json lacking{{"name", "x"}, {"script", "x.sh"}, {"title", "x"}};
        lacking.erase(member);
        EXPECT_EQ(client.send(Method::Post, path, {}, lacking).status, 400) << path << " " << member;
        EXPECT_TRUE(client.declares(Method::Post, path, 400)) << path;
    }
}

// Each body that a handler refuses for one member, the document declares invalid, and its near twin valid:
// texts that may not be empty or blank, words from a list. The status is declared too.
TEST(Documentation, DeclaresInvalidEachBodyThatAHandlerRefuses) {
    const test::Daemon daemon;
    const DocumentedClient client(daemon);
    const std::string session = daemon.create_session();
    const std::string proposal = client.call(Method::Post, "/api/v1/proposals").json.value("id", "");
    // 32 bytes, the length that the import takes, so the key is not what the rows about the
    // nickname are refused for.
    const std::string key = base64_encode(std::string(32, 'k'));
    using enum Method;
    struct Refusal {
        Method method;
        std::string path;
        // `taken` is only held against the schema and never sent, while `refused` is held against
        // the schema and sent too.
        Json taken;
        Json refused;
        int status = 400;
    };
    const Json message = {{"role", "user"}, {"content", "x"}};
    const Json pipeline = {{"name", "x"}, {"script", "x.sh"}};
    // Each refused body differs from its twin in what the row is about. `scripts/Build.PS1` shows
    // that the ending counts in any case, and `scripts/.sh` that an ending without a name is not
    // enough. U+0085 is not in the validator's `\s`, so the document has to exclude it in some
    // other way. An empty `prompt` is not made good by `messages`, whereas in `prompt-async`
    // filled `parts` do make it good, and empty `parts` spoil a prompt that has text.
    const Refusal refusals[] = {
        {Post, "/api/v1/pipelines", pipeline, {{"name", ""}, {"script", "x.sh"}}},
        {Post, "/api/v1/pipelines", pipeline, {{"name", " \t"}, {"script", "x.sh"}}},
        {Post, "/api/v1/pipelines", pipeline, {{"name", "x"}, {"script", " "}}},
        {Post,
         "/api/v1/pipelines",
         {{"name", "x"}, {"script", "scripts/Build.PS1"}},
         {{"name", "x"}, {"script", "notas.txt"}}},
        {Post, "/api/v1/pipelines", pipeline, {{"name", "x"}, {"script", "scripts/.sh"}}},
        {Post, "/api/v1/proposals", {{"title", "x"}}, {{"title", ""}}},
        {Post, "/api/v1/proposals", {{"title", "x"}}, {{"title", "\u3000"}}},
        {Post, "/api/v1/proposals", {{"title", "x"}}, {{"title", "\u0085"}}},
        {Patch, "/api/v1/proposals/{id}", {{"title", nullptr}}, {{"title", "  "}}},
        {Post, "/api/v1/memory", {{"content", "x"}}, {{"content", ""}}},
        {Post, "/api/v1/memory", {{"content", "x"}}, {{"content", "\n "}}},
        {Post,
         "/api/v1/memory",
         {{"content", "x"}, {"metadata", {{"de", "mí"}}}},
         {{"content", "x"}, {"metadata", {{"de", 1}}}},
         422},
        {Post,
         "/api/v1/auth/users/import",
         {{"nickname", "x"}, {"key_b64", key}},
         {{"nickname", ""}, {"key_b64", key}}},
        {Post,
         "/api/v1/auth/users/import",
         {{"nickname", "x"}, {"key_b64", key}},
         {{"nickname", " "}, {"key_b64", key}}},
        {Post, "/api/v1/auth/users/import/reject", {{"fingerprint", "x"}}, {{"fingerprint", ""}}},
        {Post, "/api/v1/auth/users/import/approve", {{"fingerprint", "x"}}, {{"fingerprint", " "}}},
        {Post, "/api/v1/auth/setup", {{"kind", "passphrase"}}, {{"kind", "otro"}}},
        {Post, "/api/v1/auth/setup", {{"kind", nullptr}}, {{"kind", "Random"}}},
        {Post, "/api/v1/sessions/{id}/prompt", {{"prompt", " "}}, {{"prompt", ""}}},
        {Post, "/api/v1/sessions/{id}/prompt", {{"messages", {message}}}, {{"messages", Json::array()}}},
        {Post,
         "/api/v1/sessions/{id}/prompt",
         {{"prompt", "x"}, {"messages", Json::array()}},
         {{"prompt", ""}, {"messages", {message}}}},
        {Post, "/api/v1/sessions/{id}/prompt-async", {{"prompt", "x"}}, {{"prompt", ""}}},
        {Post,
         "/api/v1/sessions/{id}/prompt-async",
         {{"prompt", ""}, {"parts", {{{"text", "x"}}}}},
         {{"prompt", "x"}, {"parts", Json::array()}}},
        {Post,
         "/api/v1/sessions/{id}/prompt-async",
         {{"parts", {{{"text", "x"}}}}},
         {{"parts", {{{"text", ""}}}}}},
        {Post,
         "/api/v1/sessions/{id}/prompt-async",
         {{"parts", {{{"type", "file"}}, {{"text", "x"}}}}},
         {{"parts", {{{"type", "file"}}}}}},
        {Post,
         "/api/v1/sessions/{id}/prompt-async",
         {{"parts", {{{"text", ""}}, {{"text", ""}}}}},
         {{"parts", {{{"text", ""}}, {{"type", "file"}}}}}},
        {Patch, "/api/v1/proposals/{id}", {{"status", "In_Progress"}}, {{"status", "en curso"}}},
        {Post, "/api/v1/sessions/{id}/command", {{"command", "/help"}}, {{"command", "\t"}}},
        {Post, "/api/v1/voice/speak", {{"text", "x"}}, {{"text", " "}}},
        {Post, "/api/v1/voice/synthesize", {{"text", "x"}}, {{"text", ""}}},
        {Post,
         "/api/v1/permissions/{id}/reply",
         {{"approved", false}, {"session_id", "x"}},
         {{"approved", true}, {"session_id", "x"}}},
        {Post,
         "/api/v1/permissions/{id}/reply",
         {{"approved", true}, {"session_id", "x"}, {"tool_id", "y"}},
         {{"approved", true}, {"tool_id", "y"}}},
    };
    for (const auto& [method, path, taken, refused, status] : refusals) {
        const std::string what = fmt::format("{} {} {}", method_name(method), path, to_text(refused));
        // Resolved first, because `fits` needs the schema itself. The assertion keeps a route
        // without a JSON body from being judged against null.
        const Json schema = client.body_schema(method, path);
        ASSERT_TRUE(schema.is_object()) << what;
        EXPECT_TRUE(fits(client.document(), schema, taken)) << what << ", not " << taken;
        EXPECT_FALSE(fits(client.document(), schema, refused)) << what;
        // Proposals get a real proposal and every other path the session, even where its `{id}`
        // means something else, as for permissions. There the refusal has to come from the body,
        // whatever the id names.
        const Json id = path.find("proposals") != std::string::npos ? Json(proposal) : Json(session);
        // Must be empty for a path without a placeholder, as `send` reports an `id` that it could
        // not use.
        const Json given = path.find("{id}") != std::string::npos ? Json{{"id", id}} : Json::object();
        const auto reply = client.send(method, path, given, refused);
        EXPECT_EQ(reply.status, status) << what << ": " << reply.body;
        EXPECT_TRUE(client.declares(method, path, status)) << what;
    }
}

// Each body that a handler takes, the document admits: a text that is not blank although a validator's
// white space holds all it has, words in any case, words that the handler puts a default in place of, null
// where the handler leaves a member as it is, parts whose empty texts join into a blank.
TEST(Documentation, AdmitsEachBodyThatAHandlerTakes) {
    const test::Daemon daemon;
    const DocumentedClient client(daemon);
    const std::string session = daemon.create_session();
    const std::string proposal = client.call(Method::Post, "/api/v1/proposals").json.value("id", "");
    using enum Method;
    struct Taken {
        Method method;
        std::string path;
        Json body;
    };
    // U+FEFF is white space to a validator but text to the handler, so a pattern that asks for a
    // bare `\S` would wrongly exclude it. `bugfix` and `Bug` are both tried as types, and so are a
    // priority in capitals and one that is not on the list.
    const Taken bodies[] = {
        {Post, "/api/v1/memory", {{"content", "x"}, {"kind", "Procedural"}}},
        {Post, "/api/v1/memory", {{"content", "\uFEFF"}}},
        {Post, "/api/v1/proposals", {{"title", "x"}, {"type", "bugfix"}, {"priority", "CRITICAL"}}},
        {Post, "/api/v1/proposals", {{"title", "x"}, {"type", "Bug"}, {"priority", "urgente"}}},
        {Patch, "/api/v1/proposals/{id}", {{"status", "in_progress"}}},
        {Patch, "/api/v1/proposals/{id}", {{"status", "APPROVED"}}},
        {Patch, "/api/v1/proposals/{id}", {{"type", nullptr}, {"priority", nullptr}, {"status", nullptr}}},
        {Post, "/api/v1/sessions/{id}/prompt-async", {{"parts", {{{"text", ""}}, {{"text", ""}}}}}},
    };
    for (const auto& [method, path, body] : bodies) {
        const std::string what = fmt::format("{} {} {}", method_name(method), path, to_text(body));
        EXPECT_TRUE(fits(client.document(), client.body_schema(method, path), body)) << what;
        const Json id = path.find("proposals") != std::string::npos ? Json(proposal) : Json(session);
        const Json given = path.find("{id}") != std::string::npos ? Json{{"id", id}} : Json::object();
        // All of these must be carried out and not merely get past the form, so the ids have to
        // name a real proposal and a real session.
        EXPECT_EQ(client.send(method, path, given, body).status, 200) << what;
    }
}

// Whatever a handler answers a body that is JSON but no object, where the document asks for one, the document
// names: the record binder's 422, or the handler's own refusal.
TEST(Documentation, NamesWhatEachHandlerAnswersABodyOfTheWrongShape) {
    const test::Daemon daemon({.environment = {{"CHROME", "/no/such/browser"}}});
    const DocumentedClient client(daemon);
    const std::string session = daemon.create_session();
    for (const auto& [path, item] : client.document()["paths"].items()) {
        for (const auto& [name, operation] : item.items()) {
            const Method method = parse_method(to_ascii_upper(name));
            const Json schema = client.body_schema(method, path);
            // Leaves out operations without a JSON body and bodies that need not be an object. The
            // first test must come first, since `value` throws on null. A type given as a list,
            // such as `["object","null"]`, is not equal to `"object"` and is passed over as well.
            if (!schema.is_object() || schema.value("type", Json()) != "object") continue;
            // Only session paths get a real id; in any other path `send` fills the placeholder
            // with a sample.
            const Json given =
                path.find("{id}") != std::string::npos && path.find("sessions") != std::string::npos
                    ? Json{{"id", session}}
                    : Json::object();
            // Arrives as the JSON string `"x"`, so the parser accepts it and it is the shape that
            // is wrong.
            const auto reply = client.send(method, path, given, "x");
            // Does not say which status is right, only that the one that came is among the
            // declared responses of the operation.
            EXPECT_TRUE(client.declares(method, path, reply.status))
                << name << " " << path << ": " << reply.status << " " << reply.body;
        }
    }
}

// The kinds of a memory that the document admits are those that the handler takes, in any case, and null is
// its default.
TEST(Documentation, NamesTheKindsOfAMemory) {
    const test::Daemon daemon;
    const DocumentedClient client(daemon);
    const Json kind = client.body_schema(Method::Post, "/api/v1/memory").at("/properties/kind"_json_pointer);
    EXPECT_EQ(kind.value("examples", Json()), Json::parse(R"(["episodic","semantic","procedural","code"])"));
    // ` code`, `codes` and `xcode` catch a pattern that is not tied to both ends of the text.
    // `ſemantic` begins with U+017F, which Unicode case folding makes equal to `s`, so ignoring
    // case has to stop at ASCII.
    const std::pair<Json, bool> words[] = {
        {"semantic", true}, {"episodic", true},   {"procedural", true}, {"code", true},
        {"CODE", true},     {"Episodic", true},   {nullptr, true},      {"otro", false},
        {"", false},        {"semántico", false}, {" code", false},     {"codes", false},
        {"xcode", false},   {"ſemantic", false},
    };
    for (const auto& [word, taken] : words) {
        // The same flag is held against the schema and against the handler, so the two cannot
        // drift apart in either direction.
        EXPECT_EQ(fits(client.document(), kind, word), taken) << word;
        const auto reply = client.call(Method::Post, "/api/v1/memory", {{"content", "algo"}, {"kind", word}});
        EXPECT_EQ(reply.status, taken ? 200 : 400) << word << ": " << reply.body;
        if (taken) {
            // The kind is kept in lower case, so `CODE` comes back as `code`. For null the reply
            // has to carry the very default that the schema states.
            EXPECT_EQ(reply.json["memory"]["kind"], word.is_null()
                                                        ? kind.value("default", Json())
                                                        : Json(to_ascii_lower(word.get<std::string>())));
        }
    }
}

// The document's pattern and length for an imported key admit exactly the keys that the handler takes.
TEST(Documentation, SaysHowAnImportedKeyIsWritten) {
    const test::Daemon daemon;
    const DocumentedClient client(daemon);
    const Json key =
        client.body_schema(Method::Post, "/api/v1/auth/users/import").at("/properties/key_b64"_json_pointer);
    EXPECT_EQ(key.value("contentEncoding", ""), "base64");
    const Regex pattern(key.value("pattern", ""));
    // Pattern and length are taken together, as a validator would. Counting bytes does for the
    // length here, since every text in the table is ASCII.
    const auto admits = [&](const std::string& text) {
        return pattern.is_match(text) && text.size() >= key.value("minLength", 0u) &&
               text.size() <= key.value("maxLength", std::size_t(-1));
    };
    const std::string bytes = "una key de 32 bytes, bien medida";
    // The rows below cut and extend this text by one byte and rely on its exact length.
    ASSERT_EQ(bytes.size(), 32u);
    const std::string whole = base64_encode(bytes);
    struct Key {
        std::string_view what;
        std::string text;
        bool taken;
    };
    // The length alone decides little: 31, 32 and 33 bytes all encode to 44 characters, with two,
    // one and no `=` at the end. The 43 digits for 32 bytes hold 258 bits, two more than needed,
    // and these must be zero. `Z` stands for 25, or 011001, whose last two bits are 01, so it
    // cannot be the last digit. 32 bytes of 0xff give 42 times `/` and then 111100, which is `8`.
    const Key keys[] = {
        {"32 bytes", whole, true},
        {"the digits \"/\" and \"8\"", base64_encode(std::string(32, '\xff')), true},
        {"no padding", whole.substr(0, 43), false},
        {"URL-safe digits",
         replace_all(replace_all(base64_encode(std::string(32, '\xfb')), "+", "-"), "/", "_"), false},
        {"bits that no byte fills", whole.substr(0, 42) + "Z=", false},
        {"31 bytes", base64_encode(bytes.substr(1)), false},
        {"33 bytes", base64_encode(bytes + "!"), false},
        {"a line break", whole.substr(0, 20) + "\n" + whole.substr(20), false},
        {"no base64", "x", false},
    };
    for (const auto& [what, text, taken] : keys) {
        EXPECT_EQ(admits(text), taken) << what;
        // Sent without a token, so the import is open to somebody who has none yet. The nickname
        // comes from the sample.
        const auto reply =
            client.call(Method::Post, "/api/v1/auth/users/import", {{"key_b64", text}}, no_token);
        EXPECT_EQ(reply.status, taken ? 200 : 400) << what << ": " << reply.body;
    }
}

// An open workspace takes the name and folder that the document says, or its defaults for those left out.
TEST(Documentation, SaysWhatOpeningAWorkspaceTakes) {
    const test::Daemon daemon;
    const DocumentedClient client(daemon);
    // Relative workspace paths are resolved against the parent of the daemon's folder, as the
    // comparisons of the roots below expect.
    const Path profile = daemon.folder().parent_path();
    const Json members = client.body_schema(Method::Post, "/api/v1/workspaces").value("properties", Json());
    ASSERT_TRUE(members.contains("name") && members.contains("path")) << members;
    const std::string name = members["name"].value("default", "");
    const std::string path = members["path"].value("default", "");

    const auto opened =
        client.call(Method::Post, "/api/v1/workspaces", {{"name", "propio"}, {"path", "sub"}});
    EXPECT_EQ(opened.json["id"], "propio");
    EXPECT_EQ(to_path(opened.json.value("root", "")), profile / "sub");
    // The daemon's own folder is open already, and keeps its id.
    for (const Json& body : {Json{{"path", "otra"}}, Json{{"name", nullptr}, {"path", "otra"}},
                             Json{{"name", "x"}}, Json{{"name", "x"}, {"path", nullptr}}}) {
        // The first two bodies leave out the name or make it null, and the last two do so with the
        // path. Uses `send`, because `call` would fill the gap with a sample and no default would
        // come into play.
        const auto reply = client.send(Method::Post, "/api/v1/workspaces", {}, body);
        ASSERT_EQ(reply.status, 200) << body << ": " << reply.body;
        const Path root = to_path(reply.json.value("root", ""));
        // True both for a path that is null and for one that is not there. Here the id is not
        // compared, only the folder.
        if (body.value("path", Json()).is_null()) {
            // Compares the folders on the disk and not their spelling, so the default may be
            // written differently from the root that is reported. Both folders have to exist for
            // that.
            EXPECT_TRUE(std::filesystem::equivalent(root, profile / path)) << body << ": " << reply.body;
        } else {
            EXPECT_EQ(reply.json["id"], name) << body;
            EXPECT_EQ(root, profile / "otra") << body;
        }
    }
}

// What "Try it out" does on the page: register a provider, start a session with it and prompt it, each with
// the bodies that the document offers.
TEST(Documentation, ASessionMadeFromTheDocumentTalksToTheProviderThatItNames) {
    // Declared before the daemon and so destroyed after it: the daemon never outlives the model
    // that it talks to.
    test::ModelServer model{test::says("Hola desde el modelo")};
    const test::Daemon daemon;
    const DocumentedClient client(daemon);
    using enum Method;

    // Registers the scripted server under the name that the session below asks for. An assertion,
    // as nothing after it means anything without the provider.
    ASSERT_EQ(
        client
            .call(Post, "/api/v1/config",
                  {{"name", "scripted"}, {"base_url", model.base_url()}, {"api_key", "k"}, {"model", "m"}})
            .status,
        200);
    const auto created =
        client.call(Post, "/api/v1/sessions",
                    {{"agent_id", "default"}, {"provider", "scripted"}, {"max_tool_calls", 20}});
    ASSERT_EQ(created.status, 200) << created.body;
    const std::string id = created.json.value("id", "");
    // Shows that the session was bound to the named provider at its creation, before any prompt is
    // sent.
    EXPECT_EQ(created.json.value("/model/providerID"_json_pointer, ""), "scripted");

    // The body also carries the samples of all other members that the document describes for a
    // prompt, just as the page would send them.
    const auto answer = client.call(Post, "/api/v1/sessions/{id}/prompt", {{"id", id}, {"prompt", "Hola"}});
    EXPECT_THAT(answer.body, HasSubstr("Hola desde el modelo"));
    ASSERT_EQ(model.request_count(), 1u);
    // The samples must not displace the prompt: the last message that reaches the model has to be
    // the text given here.
    EXPECT_EQ(model.requests().front().body["messages"].back()["content"], "Hola");

    EXPECT_EQ(client.call(Patch, "/api/v1/sessions/{id}", {{"id", id}, {"title", "Renombrada"}}).status, 200);
    // Read back with a plain request, so the new title has to be stored and not only echoed in the
    // reply to the change.
    EXPECT_EQ(daemon.get("/api/v1/sessions/" + id).json["title"], "Renombrada");
}

// Statuses that the handlers answer, each of which the document names for its operation.
TEST(Documentation, NamesTheStatusesThatTheHandlersAnswer) {
    const test::Daemon daemon({.environment = {{"CHROME", "/no/such/browser"}}});
    const DocumentedClient client(daemon);
    const std::string session = daemon.create_session();
    using enum Method;
    struct Answer {
        Method method;
        std::string path;
        Json given;
        Json body;  ///< The document's own, when null.
        int status;
    };
    // An array where an object is due is answered with 422, while an empty object has the right
    // shape and gets its 400 or 501 from the handler itself. 4294967296 is 2 to the 32nd, one more
    // than 32 unsigned bits can hold, and -1 is below what an unsigned cursor can be.
    const Answer answers[] = {
        {Post, "/api/v1/auth/pair/reject", {{"code", "NOPE00"}}, nullptr, 404},
        {Post, "/api/v1/proposals", {}, Json::array(), 422},
        {Patch, "/api/v1/proposals/{id}", {}, Json::array(), 422},
        {Post, "/api/v1/pipelines", {}, Json::array(), 422},
        {Post, "/api/v1/pipelines/{id}/execute", {}, Json::array(), 422},
        {Post, "/api/v1/sessions/{id}/prompt", {{"id", session}}, Json::object(), 400},
        {Post, "/api/v1/sessions/{id}/prompt-async", {{"id", session}}, Json::object(), 400},
        {Post, "/api/v1/sessions/{id}/revert", {{"id", session}}, Json::object(), 400},
        {Post, "/api/v1/sessions/{id}/unrevert", {{"id", session}}, Json::object(), 501},
        {Post, "/api/v1/permissions/{id}/reply", {}, {{"approved", true}}, 400},
        {Post, "/api/v1/browser/command", {}, nullptr, 500},
        {Post, "/api/v1/voice/speak", {}, nullptr, 500},
        {Post, "/api/v1/voice/synthesize", {}, nullptr, 500},
        {Post, "/api/v1/voice/preview", {}, nullptr, 500},
        {Get, "/api/v1/files/exists", {{"path", "../fuera"}}, nullptr, 400},
        {Get, "/api/v1/find/file", {{"limit", 4294967296}}, nullptr, 400},
        {Get, "/api/v1/sessions/summaries", {{"cursor", -1}}, nullptr, 400},
    };
    for (const auto& [method, path, given, body, status] : answers) {
        // With null the document supplies the body and `given` may fill both parameters and
        // members. With a body of its own, `given` may name parameters only.
        const auto reply =
            body.is_null() ? client.call(method, path, given) : client.send(method, path, given, body);
        EXPECT_EQ(reply.status, status) << method_name(method) << " " << path << ": " << reply.body;
        EXPECT_TRUE(client.declares(method, path, status))
            << method_name(method) << " " << path << " " << status;
    }
    EXPECT_EQ(client.call(Post, "/api/v1/browser/command").json.value("/error/code"_json_pointer, ""),
              "BROWSER_ERROR");

    // A body that is no JSON at all, where the handler reads the body itself or takes any JSON.
    for (const auto& [method, path, target] :
         {std::tuple{Patch, "/api/v1/sessions/{id}", "/api/v1/sessions/" + session},
          {Post, "/api/v1/config", "/api/v1/config"}}) {
        // Put together by hand, since a `Json` value cannot hold broken JSON. The content type has
        // to be added too, so that the body is read as JSON and fails in the parser.
        ClientRequest broken = daemon.request(method, target);
        broken.headers.add("content-type", "application/json");
        broken.body = "{";
        EXPECT_EQ(daemon.send(std::move(broken)).status, 400) << path;
        EXPECT_TRUE(client.declares(method, path, 400)) << path;
    }

    // A number that the query reader refuses is out of the range that the document gives.
    for (const auto& [path, name] :
         {std::pair{"/api/v1/find/file", "limit"}, {"/api/v1/sessions/summaries", "limit"}}) {
        const Json schema = client.parameter_schema(Get, path, name);
        // 4294967295 must fit and the next number must not, which pins the upper limit in the
        // schema to exactly what the reader takes.
        EXPECT_TRUE(fits(client.document(), schema, 4294967295)) << path;
        EXPECT_FALSE(fits(client.document(), schema, 4294967296)) << path;
        EXPECT_EQ(client.call(Get, path, {{name, 4294967296}}).status, 400) << path;
    }
}

// A page of another site is refused everywhere but on the health routes, unless its token names somebody.
TEST(Documentation, SaysWhereAPageOfAnotherSiteIsRefused) {
    const test::Daemon daemon;
    const DocumentedClient client(daemon);
    for (const auto& [path, item] : client.document()["paths"].items()) {
        const std::size_t open = path.find('{');
        // Puts `x` in place of the placeholder, so `/api/v1/sessions/{id}/prompt` becomes
        // `/api/v1/sessions/x/prompt`. The id need not exist, because the refusal is expected
        // before the handler looks for it.
        const std::string target =
            open == std::string::npos ? path : path.substr(0, open) + "x" + path.substr(path.find('}') + 1);
        const bool is_open = path.ends_with("/health") || path.starts_with("/api-doc/");
        for (const auto& [method, operation] : item.items()) {
            // Neither of these names anybody: one token is unknown and the other is absent. Both
            // have to be treated alike.
            for (const test::Token& token : {test::Token("made-up"), no_token}) {
                ClientRequest request =
                    daemon.request(parse_method(to_ascii_upper(method)), target, Json::object(), token);
                request.headers.add("origin", "https://evil.example");
                const test::Reply reply = daemon.send(std::move(request));
                // Goes by the error code and not by the status, since a 403 may have other
                // reasons. On the open routes any other answer will do, even one that is no JSON
                // object.
                const bool refused =
                    reply.json.is_object() && reply.json.value("error", "") == "FOREIGN_ORIGIN";
                EXPECT_EQ(refused, !is_open) << method << " " << path;
            }
            if (!is_open) EXPECT_TRUE(operation["responses"].contains("403")) << method << " " << path;
        }
    }
}

// A token that the body does not know makes its bearer a guest. Every refusal that a guest meets is in the
// document, and so is each operation of which the gate keeps one out; a paired device is kept out only of
// those that the document keeps for the owner.
TEST(Documentation, SaysWhereAGuestOrADeviceIsRefused) {
    const test::Daemon daemon;
    const DocumentedClient client(daemon);
    // Pairing takes three steps: the device asks for a code without a token, the owner approves
    // that code, and the device then fetches its token from the status route. Their order cannot
    // be changed.
    const std::string code = daemon.post("/api/v1/auth/pair/request", {{"device_name", "Tableta"}}, no_token)
                                 .json.at("pairing_code");
    ASSERT_EQ(daemon.post("/api/v1/auth/pair/approve", {{"code", code}}).status, 200);
    const std::string device =
        daemon.get("/api/v1/auth/pair/status/" + code, no_token).json.at("device_token");
    // Whether the gate's refusal, so described, also keeps a device out.
    const std::map<std::string, bool> refusals_of_the_gate{{"Solo el token del dueño da acceso", true},
                                                           {"El token de un invitado no da acceso", false}};
    for (const auto& [path, item] : client.document()["paths"].items()) {
        for (const auto& [method, operation] : item.items()) {
            if (path == "/api/v1/events") continue;  // Lets a guest in, and does not end.
            const Json refusal = operation["responses"].value("403", Json::object());
            const auto reply = client.call(parse_method(to_ascii_upper(method)), path, {}, "made-up");
            // The one direction: wherever a guest is in fact refused, whether by the gate or by a
            // handler, the document has to describe a 403.
            if (reply.status == 403) EXPECT_FALSE(refusal.empty()) << method << " " << path;
            const auto gate = refusals_of_the_gate.find(refusal.value("description", ""));
            if (gate == refusals_of_the_gate.end()) continue;
            // The other direction: where the document gives one of the gate's refusals, the guest
            // must really be turned away.
            EXPECT_EQ(reply.status, 403) << method << " " << path;
            const auto as_device = client.call(parse_method(to_ascii_upper(method)), path, {}, device);
            // An equality, so a device must be refused where only the owner may go, and must not
            // be where the refusal is meant for guests. Any status but 403 counts as let in.
            EXPECT_EQ(as_device.status == 403, gate->second)
                << method << " " << path << ": " << as_device.status;
        }
    }
    // The owner shares only the free provider with guests.
    EXPECT_EQ(client.call(Method::Post, "/api/v1/sessions", {{"provider", "scripted"}}, "made-up").status,
              403);
    EXPECT_TRUE(client.declares(Method::Post, "/api/v1/sessions", 403));
}

}  // namespace
}  // namespace orva
