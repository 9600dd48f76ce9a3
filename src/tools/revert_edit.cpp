/*
 * Takes back the newest edit in a session's history, provided digests prove what the file held
 * before it. `revert_last_edit` finds the edit, then works out the names under which the file
 * takes turns, and then runs `undo` in that turn. `undo` reads the file, has `without_edit`
 * rebuild the earlier text, and writes it. Each refusal carries a kind beside its message.
 */
#include "tools/revert_edit.h"

#include <algorithm>
#include <span>

#include "async/blocking.h"
#include "platform/files.h"
#include "support/text.h"
#include "tools/edit.h"
#include "tools/file_changes.h"
#include "tools/file_turns.h"

namespace orva {
namespace {

using enum RevertFailure::Kind;

// The change comes from the call's arguments and the report from its answer; an edit is only taken
// up when both can be read.
struct AppliedEdit {
    FileChange change;
    EditReport report;
};

// Returns what `fail` gives, which converts to either of the Result types used below.
template <class... Arguments>
auto refuse(RevertFailure::Kind kind, fmt::format_string<Arguments...> text, Arguments&&... arguments) {
    return fail(RevertFailure{kind, fmt::format(text, std::forward<Arguments>(arguments)...)});
}

/// Models reuse call ids, so the answer is looked for only in the results that directly follow, and equal
/// ids pair up in order. Empty for a call without an answer.
std::string_view answer_to(std::span<const ToolCall> calls, std::size_t index,
                           std::span<const Message> following) {
    const std::string& id = calls[index].id;
    // Counts the earlier calls with the same id. For the second of two calls "a" it is 1: the
    // first answer "a" lowers it to 0, and the second is returned. Answers with other ids do not
    // lower it.
    auto namesakes_before = std::ranges::count(calls.first(index), id, &ToolCall::id);
    for (const Message& message : following) {
        if (message.role != Role::Tool) break;
        if (message.tool_call_id == id && namesakes_before-- == 0) return message.content;
    }
    return {};
}

Result<AppliedEdit, RevertFailure> find_last_edit(std::span<const Message> history) {
    // Tests before it decrements, so the unsigned index runs from the last message down to 0
    // without wrapping.
    for (std::size_t position = history.size(); position-- > 0;) {
        const auto& calls = history[position].tool_calls;
        for (std::size_t index = calls ? calls->size() : 0; index-- > 0;) {
            const ToolCall& call = (*calls)[index];
            // The newest write ends the search, so edits older than it are not looked at.
            if (call.name == "write") {
                return refuse(NotReversible,
                              "El último tool_call de edición es write sobre '{}': no hay backup del "
                              "contenido previo, no es reversible.",
                              string_member(call.arguments, "file_path").value_or("?"));
            }
            auto edit = requested_edit(call);
            auto report = read_edit_report(answer_to(*calls, index, history.subspan(position + 1)));
            // A call that is no edit, or whose answer holds no report, is passed over for an older
            // one.
            if (edit && report) return AppliedEdit{*std::move(edit), *std::move(report)};
        }
    }
    return refuse(NothingToRevert,
                  "No hay tool_calls de edición (edit/write) en el historial de la sesión para revertir");
}

/// Where occurrences of `from` overlap, the result depends on the end that the search starts from.
std::string replace_all_from_end(std::string_view text, std::string_view from, std::string_view to) {
    // With "aa" turned into "b", the text "aaa" becomes "ba" from the front but "ab" from the end.
    // Bytes are reversed, not characters, and the outer reversal puts them back in order.
    const auto reversed = [](std::string_view bytes) { return std::string(bytes.rbegin(), bytes.rend()); };
    return reversed(replace_all(reversed(text), reversed(from), reversed(to)));
}

/// Only the file as the edit left it is turned back, and only into the file as the edit found it: text
/// that the edit wrote cannot otherwise be told from text that stood there or came later.
Result<std::string, RevertFailure> without_edit(std::string_view text, const AppliedEdit& edit) {
    const auto& [file, before, after] = edit.change;
    const auto& digest_before = edit.report.digest_before;
    const auto& digest_after = edit.report.digest_after;
    if (!contains(text, after) || (digest_after && edit_digest(text) != *digest_after)) {
        return refuse(AlreadyModified,
                      "No se pudo revertir {}: el contenido 'new_string' ya no está presente (el archivo fue "
                      "modificado después del edit).",
                      file);
    }
    // Without the earlier digest no candidate could be confirmed, and an empty `after` marks no
    // place in the text.
    if (digest_before && !after.empty()) {
        // Tries the replacement from both ends; a candidate counts only when its digest equals
        // that of the file before the edit.
        for (std::string restored :
             {replace_all(text, after, *before), replace_all_from_end(text, after, *before)}) {
            if (edit_digest(restored) == *digest_before) return restored;
        }
    }
    return refuse(NotReversible, "No se pudo revertir {}: no se puede determinar dónde se aplicó el edit.",
                  file);
}

Result<std::string, RevertFailure> undo(const AppliedEdit& edit) {
    const auto& [file, before, after] = edit.change;
    if (before == after)
        return refuse(NotReversible, "old_string == new_string en el edit, nada que revertir");

    const auto text = read_text_file(to_path(file));
    if (!text) return refuse(ReadFailed, "No se pudo leer {}: {}", file, text.error());
    // A refusal leaves here, before anything is written.
    const std::string restored = TRY(without_edit(*text, edit));
    const auto written = write_file(to_path(file), restored);
    if (!written) return refuse(WriteFailed, "No se pudo escribir {}: {}", file, written.error());
    return file;
}

}  // namespace

Task<Result<std::string, RevertFailure>> revert_last_edit(std::vector<Message> history) {
    auto edit = co_await blocking([history = std::move(history)] { return find_last_edit(history); });
    if (!edit) co_return fail(edit.error());
    // Copies the file name, because the whole edit is still needed for the next step.
    auto names = co_await blocking([file = edit->change.file] { return turn_names({to_path(file)}); });
    // The read and the write both fall within one turn, so the text that was checked is the text
    // that is replaced as far as other work in that file's turns goes.
    co_return co_await blocking_in_turn(std::move(names), [edit = *std::move(edit)] { return undo(edit); });
}

}  // namespace orva
