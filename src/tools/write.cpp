#include "tools/write.h"

#include "core/tool_schema.h"
#include "platform/files.h"
#include "tools/file_turns.h"

namespace orva {
namespace {

ToolOutput write_file_body(const Json& arguments) {
    const Path path = TRY(required_path_arg(arguments, "file_path"));
    const std::string content = TRY(required_string_arg(arguments, "content"));

    if (const auto created = create_folders(path.parent_path()); !created) {
        return fail("Failed to create parent directory '{}': {}", path.parent_path(), created.error());
    }
    if (const auto written = write_file(path, content); !written) {
        return fail("Failed to write to '{}': {}", path, written.error());
    }
    return fmt::format("Successfully wrote {} bytes to '{}'", content.size(), path);
}

}  // namespace

std::unique_ptr<Tool> make_write_tool() {
    return make_file_tool(
        {"write", "Escribe contenido a un archivo del sistema. Crea directorios padre automáticamente.",
         ToolSchema()
             .required("file_path", "string", "Ruta absoluta o relativa al archivo")
             .required("content", "string", "Contenido a escribir")
             .build()},
        file_path_arg, write_file_body);
}

}  // namespace orva
