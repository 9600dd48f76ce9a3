/*
 * Reads one text file for the agent and turns each failure into a message.
 */
#include "tools/read.h"

#include "core/tool_schema.h"
#include "platform/files.h"
#include "tools/file_turns.h"

namespace orva {
namespace {

// 1024 * 1024 bytes; a file of exactly this size is still read.
constexpr std::uint64_t READ_MAX_BYTES = 1'048'576;

// `size` is the file's own when `file_info` told it, and the limit plus one when only the read
// found the file too long.
ToolOutput too_large(std::uint64_t size) {
    return fail("File too large ({} bytes). Maximum allowed: {} bytes (1MB).", size, READ_MAX_BYTES);
}

ToolOutput read_file_body(const Json& arguments) {
    const Path path = TRY(required_path_arg(arguments, "file_path"));

    const auto info = file_info(path);
    if (!info) return fail("Cannot access file '{}': {}", path, info.error());
    // Refuses a large file before any of it is read.
    if (info->size > READ_MAX_BYTES) return too_large(info->size);

    auto text = read_text_file(path, READ_MAX_BYTES);
    if (text) return *std::move(text);
    // A device, or a file that grows, holds more than its size says.
    if (text.error().kind == IoError::Kind::TooLarge) return too_large(READ_MAX_BYTES + 1);
    return fail("Failed to read file '{}': {}", path, text.error());
}

}  // namespace

std::unique_ptr<Tool> make_read_tool() {
    return make_file_tool(
        {"read", "Lee el contenido de un archivo del sistema. Rechaza archivos binarios o mayores a 1MB.",
         ToolSchema().required("file_path", "string", "Ruta absoluta o relativa al archivo").build()},
        file_path_arg, read_file_body);
}

}  // namespace orva
