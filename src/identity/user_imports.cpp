#include "identity/user_imports.h"

#include <algorithm>

#include "core/folders.h"
#include "identity/given_text.h"
#include "identity/waiting_requests.h"

namespace orva {
namespace {

constexpr WaitingRoom waiting_imports{
    .total = 100,
    .per_address = 10,
    .code = "TOO_MANY_PENDING_IMPORTS",
    .message = "demasiados imports pendientes; espera a que el dueño decida"};

IdentityResult<SecretKey> decode_key(const SecretText& key_b64, std::string_view error_code) {
    return decode_key_b64_32(trim(key_b64.text)).map_error([&](const KeyTextError& error) {
        return IdentityError{
            IdentityError::Kind::Invalid, error_code,
            error.base64_fault.empty()
                ? fmt::format("la key debe tener 32 bytes, se recibieron {}", error.decoded_length)
                : "key_b64 inválida: " + error.base64_fault};
    });
}

/// Takes what `fingerprint` names out of `imports`.
IdentityResult<PendingImport> take(std::vector<PendingImport>& imports, std::string_view fingerprint) {
    const std::string wanted = TRY(required_text("fingerprint", fingerprint));
    const auto is_wanted = [&](const PendingImport& entry) { return entry.fingerprint == wanted; };
    const auto found = std::ranges::find_if(imports, is_wanted);
    if (found == imports.end()) {
        return fail(
            IdentityError::not_found("IMPORT_NOT_FOUND", "no hay import pendiente para ese fingerprint"));
    }
    const PendingImport taken = *found;
    std::erase_if(imports, is_wanted);
    return taken;
}

}  // namespace

UserImports::UserImports(Users& users) : users_(users), file_(pending_imports_path(), Access::Private) {}

Task<IdentityResult<ImportReceipt>> UserImports::submit(std::string nickname, SecretText key_b64,
                                                        std::string address, Locality locality) {
    nickname = CO_TRY(required_text("nickname", nickname));
    CO_TRY(check_length("nickname", nickname, max_name_bytes));
    const std::string fingerprint = key_fingerprint(CO_TRY(decode_key(key_b64, "BAD_REQUEST")));

    const auto turn = co_await file_.lock();
    const ImportState state = co_await state_of(fingerprint);
    if (state.status != ImportStatus::Unknown) co_return ImportReceipt{fingerprint, state};

    auto imports = co_await pending();
    std::erase_if(filed_from_, [&](const auto& entry) {
        return std::ranges::find(imports, entry.first, &PendingImport::fingerprint) == imports.end();
    });
    const auto from_address = std::ranges::count_if(
        filed_from_, [&](const auto& entry) { return is_same_address(entry.second, address); });
    if (locality == Locality::Remote) {
        CO_TRY(check_room(waiting_imports, imports.size(), static_cast<std::size_t>(from_address), address));
    }
    imports.push_back({fingerprint, nickname, {std::string(trim(key_b64.text))}, unix_milliseconds()});
    CO_TRY(co_await save(turn, std::move(imports)));
    filed_from_[fingerprint] = std::move(address);
    co_return ImportReceipt{
        .fingerprint = fingerprint, .state = {ImportStatus::Pending}, .newly_filed = true};
}

Task<ImportState> UserImports::state_of(std::string fingerprint) const {
    // An approval writes the user first. Read in the opposite order, a key on its way is never unknown.
    const auto imports = co_await pending();
    UserRegistry registry = co_await user_registry_or_empty();
    if (const LocalUser* user = registry.find_user(fingerprint))
        co_return ImportState{ImportStatus::Active, *user};
    const bool waits = std::ranges::find(imports, fingerprint, &PendingImport::fingerprint) != imports.end();
    co_return ImportState{waits ? ImportStatus::Pending : ImportStatus::Unknown};
}

Task<IdentityResult<LocalUser>> UserImports::approve(std::string fingerprint) {
    const auto turn = co_await file_.lock();
    auto imports = co_await pending();
    const PendingImport entry = CO_TRY(take(imports, fingerprint));
    CO_TRY(co_await users_.load());  // A damaged registry is reported before a damaged key.
    const SecretKey key = CO_TRY(decode_key(entry.key_b64, "IMPORT_KEY_INVALID"));
    const LocalUser user = CO_TRY(co_await users_.admit(key, entry.nickname));
    CO_TRY(co_await save(turn, std::move(imports)));
    co_return user;
}

Task<IdentityResult<>> UserImports::reject(std::string fingerprint) {
    const auto turn = co_await file_.lock();
    auto imports = co_await pending();
    CO_TRY(take(imports, fingerprint));
    co_return co_await save(turn, std::move(imports));
}

Task<IdentityResult<>> UserImports::save(const AsyncMutex::Guard& turn, std::vector<PendingImport> imports) {
    co_return or_internal("IMPORT_WRITE", co_await file_.write(turn, std::move(imports)));
}

}  // namespace orva
