/*
 * Builds a tool that carries out a structured patch on files. apply_patch parses the whole text
 * before it touches a file, then visits the operations in order with one PatchRun, which does the
 * file work and gathers a line for each outcome. An operation that fails neither stops the later
 * ones nor undoes the earlier ones, but it turns the whole output into a failure. files_of_patch
 * parses the same argument on its own to name the paths involved.
 */
#include "tools/apply_patch.h"

#include "core/tool_schema.h"
#include "platform/files.h"
#include "support/text.h"
#include "tools/file_turns.h"
#include "tools/patch.h"

namespace orva {
namespace {

IoResult<> write_with_folders(const Path& path, std::string_view text) {
    // When the folder cannot be made, the write fails and says why.
    std::ignore = create_folders(path.parent_path());
    return write_file(path, text);
}

/// Removes the source of a move, unless the destination is only another way to reach it.
IoResult<> remove_moved_file(const Path& source, const Path& destination) {
    // Two spellings such as "a.txt" and "./a.txt" can name one file, and removing it would destroy
    // the text just written. If either path cannot be resolved, the error is returned and the
    // source stays.
    if (TRY(canonical_path(source)) == TRY(canonical_path(destination))) return {};
    return remove_file(source);
}

/// Carries operations out, and keeps a line for each outcome.
class PatchRun {
public:
    void operator()(const patch::Add& add) {
        const auto written = write_with_folders(to_path(add.path), join(add.lines, "\n"));
        if (!written) return report_failure(add.path, "write error", written.error());
        report_.push_back("A " + add.path);
    }

    // The file is read, changed in memory and written in one go.
    void operator()(const patch::Update& update) {
        const Path source = to_path(update.path);
        if (!path_exists(source)) return report_failure(update.path, "file not found");
        auto text = read_text_file(source);
        if (!text) return report_failure(update.path, "read error", text.error());
        // A single hunk that is not found leaves the file as it was, even if others did fit.
        if (!apply_hunks(update, *text)) return;

        // Without a move, the target is the source itself.
        const Path target = to_path(update.move_to.value_or(update.path));
        const auto written = write_with_folders(target, *text);
        // Returning here keeps the source of a move: it is removed only after its new text has
        // been written elsewhere.
        if (!written) return report_failure(update.path, "write error", written.error());
        // The number is that of the hunks. The line is added before the source is removed, so a
        // move whose removal fails leaves both an "M" and a "!" line.
        report_.push_back(fmt::format("M {} ({} replacements)", update.path, update.hunks.size()));

        if (!update.move_to) return;
        const auto removed = remove_moved_file(source, target);
        if (!removed) report_failure(update.path, "delete error", removed.error());
    }

    void operator()(const patch::Delete& deletion) {
        const auto removed = remove_file(to_path(deletion.path));
        if (!removed) return report_failure(deletion.path, "delete error", removed.error());
        report_.push_back("D " + deletion.path);
    }

    ToolOutput output() const {
        std::string text = "Applied patch sequentially:\n" + join(report_, "\n");
        // The report is the same either way, so a failure also shows which operations did take
        // effect.
        if (failed_) return fail(std::move(text));
        return text;
    }

private:
    /// Goes on after a hunk that fits nowhere, so that the model learns of them all at once.
    bool apply_hunks(const patch::Update& update, std::string& text) {
        bool all_found = true;
        for (const PatchHunk& hunk : update.hunks) {
            // The hunks work on the same text in turn, so a later one must fit what the earlier
            // ones have left.
            if (apply_hunk(hunk, text)) continue;
            const std::string removed = hunk.text_of(PatchHunk::Role::Removed);
            // The first of the lines to be removed serves to tell the model which hunk is meant.
            report_failure(update.path, "hunk not found", std::string(split(removed, '\n').front()));
            all_found = false;
        }
        return all_found;
    }

    void report_failure(std::string_view path, std::string_view problem, const std::string& detail) {
        report_failure(path, fmt::format("{}: {}", problem, detail));
    }

    void report_failure(std::string_view path, std::string_view problem) {
        // Gives a line such as "! a.txt (file not found)". The flag is never reset, so one failure
        // marks the whole run.
        report_.push_back(fmt::format("! {} ({})", path, problem));
        failed_ = true;
    }

    std::vector<std::string> report_;
    bool failed_ = false;
};

/// What the operations read or write; nothing when the patch does not parse.
std::vector<Path> files_of_patch(const Json& arguments) {
    std::vector<Path> files;
    // A missing argument is treated as an empty patch here; apply_patch checks it again and
    // reports the error.
    const auto operations = parse_patch(string_member(arguments, "patch_text").value_or(""));
    if (!operations) return files;
    for (const PatchOperation& operation : *operations) {
        std::visit([&](const auto& step) { files.push_back(to_path(step.path)); }, operation);
        const auto* update = std::get_if<patch::Update>(&operation);
        // A move touches two files, so an update from "a" to "b" lists both.
        if (update && update->move_to) files.push_back(to_path(*update->move_to));
    }
    return files;
}

ToolOutput apply_patch(const Json& arguments) {
    const auto operations = parse_patch(TRY(required_string_arg(arguments, "patch_text")));
    // Nothing has been written at this point, so a format error anywhere in the patch leaves the
    // files unchanged.
    if (!operations) return fail("Invalid patch format: {}", operations.error());
    if (operations->empty()) return fail("Patch is empty — no operations to apply.");

    PatchRun run;
    // The type of the operation picks the overload, so a new kind of operation does not compile
    // until PatchRun handles it. The same `run` is visited each time, which lets its report grow
    // in patch order.
    for (const PatchOperation& operation : *operations) std::visit(run, operation);
    return run.output();
}

}  // namespace

std::unique_ptr<Tool> make_apply_patch_tool() {
    return make_file_tool(
        {"apply_patch",
         "Aplica un parche estructurado a archivos. Soporta: Add File (crear), Update File (editar con "
         "contexto diff), Delete File (eliminar).",
         ToolSchema()
             .required("patch_text", "string",
                       "El texto completo del parche en el formato de diff estructurado")
             .build()},
        files_of_patch, apply_patch);
}

}  // namespace orva
