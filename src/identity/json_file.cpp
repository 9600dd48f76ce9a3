/*
 * Does the disk work that the JSON templates share, whatever their record type: it reads a file
 * into text that gets wiped, moves a damaged file aside and replaces content whole. A failure
 * comes back as a JsonFileError with the step, the path and the cause, which text() turns into one
 * message.
 */
#include "identity/json_file.h"

#include "support/log.h"

namespace orva {

using Step = JsonFileError::Step;

std::string JsonFileError::text() const {
    switch (step) {
    case Step::Read: return fmt::format("no se pudo leer {}: {}", path, cause);
    case Step::Parse: return fmt::format("{} corrupto: {}", path, cause);
    case Step::CreateFolder: return fmt::format("no se pudo crear {}: {}", path, cause);
    case Step::Write: return fmt::format("no se pudo escribir {}: {}", path, cause);
    }
    return cause;
}

JsonFileResult<SecretText> detail::read_secret_text(const Path& path) {
    auto text = read_text_file(path);
    if (!text) return fail(JsonFileError{Step::Read, path, text.error()});
    return SecretText{*std::move(text)};
}

// A failed rename is returned, so write_json_file_now stops before the replacement and the damaged
// content stays where it was.
JsonFileResult<> detail::set_aside(const Path& path) {
    const Path aside = Path(path).concat(".bad");
    if (const auto renamed = rename_replacing(path, aside); !renamed) {
        return fail(JsonFileError{Step::Write, aside, renamed.error()});
    }
    log_error("[identity] {} estaba dañado: se guarda aparte como {}", path, aside);
    return {};
}

JsonFileResult<> detail::replace_json_text(const Path& path, const SecretText& content, Access access) {
    if (const auto created = create_folders(path.parent_path()); !created) {
        return fail(JsonFileError{Step::CreateFolder, path.parent_path(), created.error()});
    }
    // For a.json the temporary is a.json.tmp in the same folder, so that folder has to exist by
    // now.
    const AtomicWrite options{.access = access, .temporary = Path(path).replace_extension("json.tmp")};
    if (const auto written = write_file_atomically(path, content.text, options); !written) {
        return fail(JsonFileError{Step::Write, path, written.error()});
    }
    return {};
}

}  // namespace orva
