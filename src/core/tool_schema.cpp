#include "core/tool_schema.h"

namespace orva {

ToolSchema& ToolSchema::required(std::string name, std::string_view type, std::string_view description) {
    schema_["required"].push_back(name);
    return optional(std::move(name), type, description);
}

ToolSchema& ToolSchema::optional(std::string name, std::string_view type, std::string_view description) {
    last_property_ = std::move(name);
    if (!description.empty()) with("description", description);
    return with("type", type);
}

ToolSchema& ToolSchema::one_of(std::initializer_list<std::string_view> values) {
    return with("enum", Json::array_t(values.begin(), values.end()));
}

ToolSchema& ToolSchema::items(std::string_view type) {
    return with("items", {{"type", type}});
}

ToolSchema& ToolSchema::items(const ToolSchema& object) {
    return with("items", object.build());
}

ToolSchema& ToolSchema::with(const std::string& keyword, Json value) {
    schema_["properties"][last_property_][keyword] = std::move(value);
    return *this;
}

}  // namespace orva
