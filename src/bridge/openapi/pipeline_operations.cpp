#include "bridge/handlers/pipelines.h"
#include "bridge/openapi/operation.h"

namespace orva::openapi {
namespace {

/// The store needs a name, and a script in a language that it knows how to run.
Schema new_pipeline() {
    Schema fields = body_of<NewPipeline>();
    fields.required = {"name", "script"};
    fields.properties.at("name") = not_blank(text());
    Schema script =
        example(text("Un archivo .py, .js, .sh o .ps1: absoluto, o desde la raíz del espacio de trabajo."),
                "scripts/build.sh");
    // Its name has one of those extensions, in any case, after something other than a dot.
    script.pattern = R"([^/\\]\.([Pp][Yy]|[Jj][Ss]|[Ss][Hh]|[Pp][Ss]1)$)";
    fields.properties.at("script") = std::move(script);
    return fields;
}

}  // namespace

Area pipeline_operations() {
    using enum Method;
    // clang-format off
    return {.tag = "pipelines", .parameter_description = "Pipeline ID", .operations = {
        {Post, "/api/v1/pipelines", "create_pipeline",
         {json(200, "Pipeline created"), {400, "Missing required field"}, not_a_record()},
         new_pipeline()},
        {Get, "/api/v1/pipelines/{id}", "get_pipeline",
         {json(200, "Pipeline details"), {404, "Pipeline not found"}}},
        {Delete, "/api/v1/pipelines/{id}", "delete_pipeline",
         {json(200, "Pipeline deleted"), {404, "Pipeline not found"}}},
        {Post, "/api/v1/pipelines/{id}/execute", "execute_pipeline",
         {json(200, "Pipeline execution result"), {400, "The script's name or an argument holds a NUL byte"},
          {404, "Pipeline not found"}, not_a_record(),
          {500, "Execution failed"}, {504, "The script ran past the time limit"}},
         body_of<ExecuteParams>()},
    }};
    // clang-format on
}

}  // namespace orva::openapi
