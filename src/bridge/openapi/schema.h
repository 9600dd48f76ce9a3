#pragma once

// The JSON Schema values from which the OpenAPI document is built, and the named request bodies that it
// refers to.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/record.h"

namespace orva::openapi {

/// The part of JSON Schema that the document uses. What is empty is not written.
struct Schema {
    Json type = {};
    std::string format = {};
    std::string description = {};
    std::vector<std::string> required = {};
    std::map<std::string, Schema> properties = {};
    std::optional<int> minimum = {};
    std::optional<Json> items = {};
    Json additional_properties = {};
    Json property_names = {};
    std::string reference = {};
};

constexpr auto fields_of(Tag<Schema>) {
    return fields("Schema", defaulted("type", &Schema::type).omit_if_empty(),
                  defaulted("format", &Schema::format).omit_if_empty(),
                  defaulted("description", &Schema::description).omit_if_empty(),
                  defaulted("required", &Schema::required).omit_if_empty(),
                  defaulted("properties", &Schema::properties).omit_if_empty(),
                  defaulted("minimum", &Schema::minimum).omit_if_absent(),
                  defaulted("items", &Schema::items).omit_if_absent(),
                  defaulted("additionalProperties", &Schema::additional_properties).omit_if_empty(),
                  defaulted("propertyNames", &Schema::property_names).omit_if_empty(),
                  defaulted("$ref", &Schema::reference).omit_if_empty());
}

Schema any_value();
Schema text(std::string description = {});
Schema array_of(const Schema& items);

/// Refers to one of `components()`.
Schema component(std::string_view name);

/// The request bodies that have a name.
std::map<std::string, Schema> components();

}  // namespace orva::openapi
