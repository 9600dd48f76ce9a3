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

/// What `fingerprint` is to the body while `imports` wait and `registry` holds its users.
ImportState state_in(const std::vector<PendingImport>& imports, UserRegistry registry,
                     const std::string& fingerprint) {
    if (const LocalUser* user = registry.find_user(fingerprint)) return {ImportStatus::Active, *user};
    const bool waits = std::ranges::find(imports, fingerprint, &PendingImport::fingerprint) != imports.end();
    return {waits ? ImportStatus::Pending : ImportStatus::Unknown};
}

/// A submission's receipt, with the addresses of those filed from here that still wait.
struct Filing {
    ImportReceipt receipt;
    std::map<std::string, std::string> filed_from;
};

/// Files `entry` among `imports` unless its key is known already. `filed_from` holds the address of each key
/// that this daemon filed.
IdentityResult<Filing> file_import(std::vector<PendingImport>& imports, PendingImport entry,
                                   const std::string& address, Locality locality,
                                   std::map<std::string, std::string> filed_from) {
    // An approval writes the user while it holds this file, so a key on its way is never unknown.
    const ImportState state = state_in(imports, user_registry_or_empty_now(), entry.fingerprint);
    if (state.status != ImportStatus::Unknown) return Filing{{entry.fingerprint, state}};

    std::erase_if(filed_from, [&](const auto& filed) {
        return std::ranges::find(imports, filed.first, &PendingImport::fingerprint) == imports.end();
    });
    const auto from_address = std::ranges::count_if(
        filed_from, [&](const auto& filed) { return is_same_address(filed.second, address); });
    if (locality == Locality::Remote) {
        TRY(check_room(waiting_imports, imports.size(), static_cast<std::size_t>(from_address), address));
    }
    filed_from[entry.fingerprint] = address;
    ImportReceipt receipt{
        .fingerprint = entry.fingerprint, .state = {ImportStatus::Pending}, .newly_filed = true};
    imports.push_back(std::move(entry));
    return Filing{std::move(receipt), std::move(filed_from)};
}

}  // namespace

UserImports::UserImports(Users& users)
    : users_(users),
      file_(pending_imports_path(), {.access = Access::Private},
            identity_failure("IMPORT_READ", "IMPORT_WRITE")) {}

Task<IdentityResult<ImportReceipt>> UserImports::submit(std::string nickname, SecretText key_b64,
                                                        std::string address, Locality locality) {
    nickname = CO_TRY(required_text("nickname", nickname));
    CO_TRY(check_length("nickname", nickname, max_name_bytes));
    const std::string fingerprint = key_fingerprint(CO_TRY(decode_key(key_b64, "BAD_REQUEST")));

    const auto turn = co_await submitting_.lock();
    PendingImport entry{fingerprint, nickname, {std::string(trim(key_b64.text))}, unix_milliseconds()};
    auto filing = CO_TRY(
        co_await file_.change([entry = std::move(entry), address, locality, filed_from = filed_from_](
                                  std::vector<PendingImport>& imports) mutable -> IdentityResult<Filing> {
            return file_import(imports, std::move(entry), address, locality, std::move(filed_from));
        }));
    if (filing.receipt.newly_filed) filed_from_ = std::move(filing.filed_from);
    co_return std::move(filing.receipt);
}

Task<std::vector<PendingImport>> UserImports::pending() const {
    co_return (co_await file_.read()).value_or(std::nullopt).value_or(std::vector<PendingImport>());
}

Task<ImportState> UserImports::state_of(std::string fingerprint) const {
    // An approval writes the user first. Read in the opposite order, a key on its way is never unknown.
    const auto imports = co_await pending();
    co_return state_in(imports, co_await user_registry_or_empty(), fingerprint);
}

Task<IdentityResult<LocalUser>> UserImports::approve(std::string fingerprint) {
    co_return co_await file_.change([fingerprint, users = users_.file()](
                                        std::vector<PendingImport>& imports) -> IdentityResult<LocalUser> {
        const PendingImport entry = TRY(take(imports, fingerprint));
        // Under this file's lock, so that a submission sees the user as soon as the key leaves the file.
        auto admit = [&entry](UserRegistry& registry) -> IdentityResult<LocalUser> {
            // A damaged registry is reported before a damaged key.
            const SecretKey key = TRY(decode_key(entry.key_b64, "IMPORT_KEY_INVALID"));
            return admit_user(registry, key, entry.nickname);
        };
        return users.change_now(admit);
    });
}

Task<IdentityResult<>> UserImports::reject(std::string fingerprint) {
    co_return co_await file_.change([fingerprint](std::vector<PendingImport>& imports) -> IdentityResult<> {
        TRY(take(imports, fingerprint));
        return {};
    });
}

}  // namespace orva
