#include "daemon/api_token.h"

#include "core/folders.h"
#include "core/shared_file.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "support/log.h"
#include "support/random.h"
#include "support/text.h"

namespace orva {
namespace {

constexpr std::size_t minimum_token_bytes = 32;

std::optional<std::string> accepted_token(std::string_view text) {
    text = trim(text);
    if (text.size() < minimum_token_bytes) return std::nullopt;
    return std::string(text);
}

IoResult<> save_token(const Path& path, std::string_view token) {
    return write_file_atomically(path, token, {.access = Access::Private});
}

/// A token that front ends were given and the daemon ignores would make every one of them a guest.
std::optional<std::string> token_from_environment() {
    const auto text = get_env("ORVA_TOKEN");
    if (!text || text->empty()) return std::nullopt;
    auto given = accepted_token(*text);
    if (!given) {
        log_error(
            "[daemon] ORVA_TOKEN ignorado: tiene {} bytes sin los espacios de los extremos y hacen falta "
            "al menos {}",
            trim(*text).size(), minimum_token_bytes);
    }
    return given;
}

struct SettledToken {
    std::string text;
    bool is_kept = true;  ///< Whether the token file holds it, where front ends read it.
};

SettledToken kept(const Path& path, std::string token) {
    const auto saved = save_token(path, token);
    if (!saved) log_error("[daemon] WARNING: no se pudo persistir el token en {}: {}", path, saved.error());
    return {std::move(token), saved.has_value()};
}

SettledToken settle_token(const Path& path) {
    if (auto given = token_from_environment()) return kept(path, *std::move(given));
    // Daemons that start together on a new home make one token between them. Without the lock, the write
    // below tells what is wrong.
    const auto lock = lock_shared_file(path);
    if (const auto stored = accepted_token(read_text_file(path).value_or(""))) {
        std::ignore = make_file_private(path);  // It may have been written by hand, or restored from a copy.
        return {*stored};
    }
    return kept(path, "orva-" + new_uuid());
}

}  // namespace

std::string load_or_create_token() {
    const Path path = user_orva_dir() / "token";
    SettledToken token = settle_token(path);
    if (!token.is_kept) {
        log_error("[daemon] Token activo sin guardar: los front ends no lo encuentran en {}; ORVA_TOKEN fija "
                  "uno que se les pueda dar",
                  path);
        return std::move(token.text);
    }
    log_info(
        "[daemon] Token activo: las peticiones llevan \"Authorization: Bearer <token>\" (guardado en {})",
        path);
    log_info("[daemon] Pairing manual (APK/UI): pega este token donde lo pida → {}", path);
    return std::move(token.text);
}

}  // namespace orva
