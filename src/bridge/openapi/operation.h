#pragma once

// The words in which the API's operations are described. Each area's table is a file of its own.

#include <algorithm>
#include <optional>
#include <string_view>
#include <vector>

#include "bridge/openapi/schema.h"
#include "net/http.h"

namespace orva::openapi {

struct Reply {
    int status;
    std::string_view description;
    std::string_view media_type = {};  ///< Empty for a reply whose content is not described.
    std::optional<Schema> schema = {};
};

inline Reply json(int status, std::string_view description, Schema schema = any_value()) {
    return {status, description, "application/json", std::move(schema)};
}

inline Reply event_stream(std::string_view description) {
    return {200, description, "text/event-stream"};
}

/// How the record binder refuses a JSON body that does not read as the handler's record.
inline Reply not_a_record() {
    return {422, "Body is not an object of these members", "text/plain", text()};
}

/// What a handler reads from the request's body: JSON that it needs, unless said otherwise.
struct Body {
    Body(Schema schema, std::string_view media_type = "application/json", bool required = true)
        : schema(std::move(schema)), media_type(media_type), required(required) {}

    Schema schema;
    std::string_view media_type;
    bool required;
};

inline constexpr std::nullopt_t no_body = std::nullopt;

/// JSON that may also be left out, which reads as the empty object.
inline Body optional_body(Schema schema) {
    return {std::move(schema), "application/json", false};
}

/// Text that the handler takes as it stands, whatever its type; none is the empty text.
inline Body plain_text(std::string description) {
    return {text(std::move(description)), "text/plain", false};
}

struct QueryParameter {
    std::string_view name;
    bool required = false;
    Schema schema;
};

struct Operation {
    Method method;
    std::string_view path;  ///< A "{name}" in it is declared as a parameter.
    std::string_view id;
    std::vector<Reply> replies;
    std::optional<Body> body = {};
    std::string_view summary = {};
    std::string_view description = {};
    std::vector<QueryParameter> query = {};
};

/// `operation` with the query of its handler, read from the record `Query` that the handler takes, so that
/// the two cannot differ; and with the query reader's refusal where a query can lack a member or hold one of
/// the wrong type, unless the operation describes its 400 itself.
template <Record Query>
Operation with_query(Operation operation) {
    Query record{};
    bool may_not_fit = false;
    for_each_field(record, [&]<class Value>(const auto& field, const Value&) {
        const bool required = field.info.presence == Presence::Required;
        Schema schema = schema_of<Value>();
        may_not_fit = may_not_fit || required || schema.type != "string";
        operation.query.push_back({field.info.name, required, std::move(schema)});
    });
    const auto place = std::ranges::lower_bound(operation.replies, 400, {}, &Reply::status);
    if (may_not_fit && (place == operation.replies.end() || place->status != 400)) {
        operation.replies.insert(place, {400, "Query string that does not fit"});
    }
    return operation;
}

/// Operations that share a tag.
struct Area {
    std::string_view tag;
    std::string_view parameter_description = {};
    std::vector<Operation> operations;
};

Area admin_operations();
Area browser_operations();
Area file_operations();
Area memory_operations();
Area owner_operations();
Area pairing_operations();
Area pipeline_operations();
Area proposal_operations();
Area provider_operations();
Area session_operations();
Area system_operations();
Area tool_operations();
Area user_operations();
Area vcs_operations();
Area voice_operations();
Area workspace_operations();

}  // namespace orva::openapi
