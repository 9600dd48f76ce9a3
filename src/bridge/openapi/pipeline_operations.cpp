#include "bridge/openapi/operation.h"

namespace orva::openapi {

Area pipeline_operations() {
    using enum Method;
    // clang-format off
    return {.tag = "pipelines", .parameter_description = "Pipeline ID", .operations = {
        {Post, "/api/v1/pipelines", "create_pipeline",
         {json(200, "Pipeline created"), {400, "Missing required field"}},
         any_value()},
        {Get, "/api/v1/pipelines/{id}", "get_pipeline",
         {json(200, "Pipeline details"), {404, "Pipeline not found"}}},
        {Delete, "/api/v1/pipelines/{id}", "delete_pipeline",
         {json(200, "Pipeline deleted"), {404, "Pipeline not found"}}},
        {Post, "/api/v1/pipelines/{id}/execute", "execute_pipeline",
         {json(200, "Pipeline execution result"), {500, "Execution failed"}},
         any_value()},
    }};
    // clang-format on
}

}  // namespace orva::openapi
