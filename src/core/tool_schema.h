#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "support/json.h"

namespace orva {

/// Builds the JSON schema of a tool's arguments:
///
///     ToolSchema()
///         .required("path", "string", "File to read")
///         .optional("mode", "string", "How to read it").one_of({"text", "bytes"})
///         .optional("tags", "array").items("string")
///         .build()
class ToolSchema {
public:
    /// Adds a property of a JSON schema `type`. An empty description is left out.
    ToolSchema& required(std::string name, std::string_view type, std::string_view description = {});
    ToolSchema& optional(std::string name, std::string_view type, std::string_view description = {});

    // These refine the property that was added last.
    ToolSchema& one_of(std::initializer_list<std::string_view> values);
    ToolSchema& items(std::string_view type);
    ToolSchema& items(const ToolSchema& object);
    ToolSchema& with(const std::string& keyword, Json value);

    /// The schema of an object; it has a member "required" only if some property is required.
    [[nodiscard]] Json build() const { return schema_; }

private:
    Json schema_ = {{"type", "object"}, {"properties", Json::object()}};
    std::string last_property_;
};

}  // namespace orva
