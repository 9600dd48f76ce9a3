#include "tools/edit.h"

#include "core/tool_schema.h"
#include "platform/files.h"
#include "support/crypto.h"
#include "support/text.h"
#include "tools/file_turns.h"

namespace orva {
namespace {

/// An empty `part` occurs at every boundary between characters, and at both ends.
std::size_t count_matches(std::string_view text, std::string_view part) {
    return part.empty() ? count_chars(text) + 1 : count_occurrences(text, part);
}

std::string replace_matches(std::string_view text, std::string_view from, std::string_view to) {
    if (!from.empty()) return replace_all(text, from, to);

    std::string edited(to);
    while (!text.empty()) {
        const std::string_view character = first_chars(text, 1);
        edited.append(character).append(to);
        text.remove_prefix(character.size());
    }
    return edited;
}

ToolOutput edit_file(const Json& arguments) {
    const Path path = TRY(required_path_arg(arguments, "file_path"));
    const std::string old_string = TRY(required_string_arg(arguments, "old_string"));
    const std::string new_string = TRY(required_string_arg(arguments, "new_string"));
    const bool everywhere = bool_member(arguments, "replace_all").value_or(false);

    if (!path_exists(path)) return fail("File not found: {}", path);
    if (old_string == new_string) return fail("old_string and new_string must differ");
    const auto text = read_text_file(path);
    if (!text) return fail("Failed to read {}: {}", path, text.error());

    const std::size_t count = count_matches(*text, old_string);
    if (count == 0) return fail("old_string not found in {}", path);
    if (count > 1 && !everywhere) {
        return fail("Found {} occurrences of old_string in {}. Use replace_all=true or provide more "
                    "surrounding context.",
                    count, path);
    }

    const std::string edited = replace_matches(*text, old_string, new_string);
    const auto written = write_file(path, edited);
    if (!written) return fail("Failed to write {}: {}", path, written.error());
    return edit_report(fmt::format("{}", path), count, *text, edited);
}

constexpr std::size_t digest_size = 32;
constexpr std::string_view digests_label = "\nsha256: ";
constexpr std::string_view digests_arrow = " -> ";
constexpr std::size_t digests_size = digests_label.size() + digest_size + digests_arrow.size() + digest_size;

}  // namespace

std::string edit_digest(std::string_view text) {
    // Half of the digest tells a changed file from the one left, and costs the model fewer tokens.
    std::string digest = sha256_hex(text);
    digest.resize(digest_size);
    return digest;
}

std::string edit_report(std::string_view file, std::size_t replacements, std::string_view before,
                        std::string_view after) {
    return fmt::format("Edited {} ({} replacement{}){}{}{}{}", file, replacements,
                       replacements == 1 ? "" : "s", digests_label, edit_digest(before), digests_arrow,
                       edit_digest(after));
}

std::optional<EditReport> read_edit_report(std::string_view output) {
    EditReport report;
    const std::string_view digests_line = last_bytes(output, digests_size);
    const auto digests = strip_prefix(digests_line, digests_label);
    if (const auto pair = digests ? split_once(*digests, digests_arrow) : std::nullopt) {
        report.digest_before = std::string(pair->first);
        report.digest_after = std::string(pair->second);
        output = *strip_suffix(output, digests_line);
    }
    auto counted = strip_suffix(output, " replacement)");
    if (!counted) counted = strip_suffix(output, " replacements)");
    if (!counted || !output.starts_with("Edited ")) return std::nullopt;
    const auto replacements = parse_integer<std::size_t>(split(*counted, '(').back());
    if (!replacements) return std::nullopt;
    report.replacements = *replacements;
    return report;
}

std::unique_ptr<Tool> make_edit_tool() {
    return make_file_tool(
        {"edit",
         "Reemplaza texto exacto en un archivo existente. Útil para cambios quirúrgicos sin reescribir el "
         "archivo completo.",
         ToolSchema()
             .required("file_path", "string", "Ruta al archivo a editar")
             .required("old_string", "string", "Texto exacto a reemplazar")
             .required("new_string", "string", "Texto de reemplazo (debe ser diferente de old_string)")
             .optional("replace_all", "boolean", "Reemplazar todas las ocurrencias (default: false)")
             .build()},
        file_path_arg, edit_file);
}

}  // namespace orva
