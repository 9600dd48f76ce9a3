#include "identity/owner.h"

#include "core/folders.h"
#include "identity/given_text.h"
#include "identity/user_registry.h"
#include "identity/users.h"
#include "support/log.h"

namespace orva {
namespace {

using Kind = IdentityError::Kind;

constexpr std::size_t min_passphrase_bytes = 12;

/// A key file that does not load may still be repaired by hand.
Result<> set_aside(const Path& key_file) {
    if (!path_exists(key_file)) return {};
    const Path aside = Path(key_file).replace_extension("json.bad");
    const auto renamed = rename_replacing(key_file, aside);
    if (!renamed) return fail(JsonFileError{JsonFileError::Step::Write, aside, renamed.error()});
    return {};
}

}  // namespace

Owner::Owner(Credentials& credentials, Pairing& pairing, Users& users)
    : credentials_(credentials),
      pairing_(pairing),
      users_(users),
      file_(master_key_path(), Access::Private) {}

Task<IdentityResult<>> Owner::remember_the_key_on_file() {
    // A file that no longer loads, one of a later version say, may still name a key that was shown.
    const auto read = co_await file_.read();
    if (!read || !*read) co_return IdentityResult<>();
    co_return co_await users_.remember_owner(key_fingerprint((*read)->key));
}

Task<IdentityResult<KeyStore>> Owner::set_up(OwnerSetup setup) {
    const auto turn = co_await file_.lock();
    if (co_await keystore_load_ok()) {
        co_return fail(IdentityError{Kind::Conflict, "ALREADY_SETUP",
                                     "Esta ORVA ya tiene dueño. El nacimiento es definitivo — para unirse a "
                                     "otra, resetea la instalación."});
    }
    // Else the owner would get a key of another kind than asked, and no copy of it.
    if (!setup.kind) {
        co_return fail(IdentityError{Kind::Invalid, "UNKNOWN_KEY_KIND",
                                     R"(El tipo de clave debe ser "random" o "passphrase".)"});
    }
    if (setup.kind == KeyKind::Passphrase && setup.passphrase.text.size() < min_passphrase_bytes) {
        co_return fail(IdentityError{Kind::Invalid, "PASSPHRASE_TOO_SHORT",
                                     "La contraseña debe tener al menos 12 caracteres."});
    }

    CO_TRY(co_await remember_the_key_on_file());
    const auto store = co_await create(turn, setup);
    if (!store) {
        log_error("[auth/setup] no se pudo crear la master key: {}", store.error());
        co_return fail(IdentityError::internal("KEY_CREATE_FAILED", store.error()));
    }
    // The other bodies of the owner know this one from now on, not from its next start.
    credentials_.take_master_key(store->key);
    if (auto token = trimmed_or_none(setup.token)) {
        credentials_.auth_token = std::move(token);
        // What was let in under the token before, or under none, is judged again.
        credentials_.announce_withdrawal();
    }
    co_return *store;
}

Task<Result<KeyStore>> Owner::create(const AsyncMutex::Guard& turn, const OwnerSetup& setup) {
    KeyStore store = CO_TRY(co_await blocking([setup]() -> Result<KeyStore> {
        if (*setup.kind == KeyKind::Random) return make_random_keystore();
        return make_passphrase_keystore(setup.passphrase.text);
    }));
    store.name = trimmed_or_none(setup.name);
    CO_TRY(co_await blocking([path = master_key_path()] { return set_aside(path); }));
    CO_TRY(co_await file_.write(turn, store));
    co_return store;
}

Task<IdentityResult<KeyStore>> Owner::update(OwnerChanges changes) {
    const auto turn = co_await file_.lock();
    auto store = co_await keystore_load_ok();
    if (!store) co_return fail(IdentityError{Kind::Conflict, "NO_OWNER", "este cuerpo no tiene dueño"});

    if (changes.name) store->name = trimmed_or_none(changes.name);
    if (changes.avatar) store->avatar = trimmed_or_none(changes.avatar);
    CO_TRY(or_internal("OWNER_WRITE", co_await file_.write(turn, *store)));
    co_return *store;
}

Task<IdentityResult<>> Owner::log_out() {
    const auto turn = co_await file_.lock();
    CO_TRY(co_await remember_the_key_on_file());
    const auto removed = co_await blocking([path = master_key_path()] { return remove_file(path); });
    if (!removed && !removed.error().nothing_at_path()) co_return or_internal("OWNER_WRITE", removed);

    pairing_.drop_all();
    credentials_.node_token.reset();
    credentials_.owner_hash.reset();
    auto forgotten = co_await credentials_.devices.forget_all();
    credentials_.announce_withdrawal();
    co_return forgotten;
}

Task<IdentityResult<OwnerSession>> log_in_owner(std::string fingerprint, Locality locality) {
    const auto store = CO_TRY(or_internal("KEYSTORE_READ", co_await load_keystore()));
    if (!store) {
        co_return fail(IdentityError::not_found(
            "OWNER_NOT_SETUP", "sin master key: el cuerpo está en modo nacimiento (wizard)"));
    }
    const std::string owner = key_fingerprint(store->key);
    if (trim(fingerprint) != owner) {
        co_return fail(IdentityError{Kind::Forbidden, "OWNER_FP_MISMATCH",
                                     "el fingerprint no corresponde a la key del dueño de este cuerpo"});
    }
    if (locality == Locality::Remote && (co_await user_registry_or_empty()).find_user(owner)) {
        co_return fail(local_sign_in_only());
    }
    std::string token =
        locality == Locality::Local ? derive_auth_token(store->key) : derive_remote_sign_in_token(store->key);
    co_return OwnerSession{*store, std::move(token)};
}

IdentityError local_sign_in_only() {
    return IdentityError::forbidden("solo con el token del dueño; empareja el dispositivo");
}

}  // namespace orva
