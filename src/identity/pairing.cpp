#include "identity/pairing.h"

#include "identity/given_text.h"
#include "identity/key_store.h"
#include "identity/waiting_requests.h"
#include "support/log.h"
#include "support/random.h"

namespace orva {
namespace {

constexpr std::uint64_t lifetime_seconds = 300;
constexpr std::size_t max_type_bytes = 64;
constexpr WaitingRoom waiting_devices{
    .total = 100,
    .per_address = 10,
    .code = "TOO_MANY_PAIRING_REQUESTS",
    .message = "demasiadas solicitudes de emparejamiento pendientes; espera a que caduquen",
    .spares_loopback = true};
constexpr std::string_view unknown_code = "Código de emparejamiento no existe";

std::string normalised(std::string_view code) {
    return to_upper(trim(code));
}

IdentityError code_not_found(std::string_view text) {
    return IdentityError::not_found("PAIRING_CODE_NOT_FOUND", std::string(text));
}

bool is_anothers_login(const PairingRequest& request, const Profile& caller) {
    return caller && request.user_fp && request.user_fp != caller;
}

PairingGrant mint_grant(const SecretKey& key) {
    const std::string device_id = new_uuid();
    return {mint_device_token(key, device_id), key_fingerprint(key), device_id};
}

}  // namespace

std::uint64_t PairingRequest::seconds_left(std::uint64_t now) const {
    const std::uint64_t age_seconds = (now - std::min(now, created_at)) / 1000;
    return lifetime_seconds - std::min(age_seconds, lifetime_seconds);
}

std::string generate_pairing_code() {
    constexpr std::string_view alphabet = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    std::string code(6, ' ');
    for (char& character : code) character = alphabet[random_below(alphabet.size())];
    return code;
}

IdentityResult<std::string> Pairing::request_device(std::string name, std::string type, std::string address) {
    TRY(check_length("device_name", name, max_name_bytes));
    TRY(check_length("device_type", type, max_type_bytes));
    // A code is for its asker alone, and all of this machine is one address: a repeat gets a code of its
    // own and takes the place of the request that waits, so that the owner does not see it twice. An
    // approved one waits for whoever asked for it.
    std::erase_if(requests_, [&](const auto& entry) {
        const PairingRequest& request = entry.second;
        return !request.user_fp && !request.grant && request.device_name == name &&
               is_same_address(request.address, address);
    });
    sweep_expired(clock());
    TRY(check_room(address));
    return insert(
        {.device_name = std::move(name), .device_type = std::move(type), .address = std::move(address)});
}

std::string Pairing::request_login(const std::string& user_fp, std::string_view nickname,
                                   std::string address) {
    // Anybody who knows the fingerprint may ask, from this machine too: as with a device, a repeat gets a
    // code of its own and takes the place of the sign-in that waits, and an approved one waits for its asker.
    std::erase_if(requests_, [&](const auto& entry) {
        const PairingRequest& request = entry.second;
        return request.user_fp == user_fp && !request.grant && is_same_address(request.address, address);
    });
    sweep_expired(clock());
    return insert({.device_name = fmt::format("login:{}", nickname),
                   .device_type = "login",
                   .address = std::move(address),
                   .user_fp = user_fp});
}

std::vector<PairingRequest> Pairing::pending(const Profile& viewer) const {
    const std::uint64_t now = clock();
    std::vector<PairingRequest> waiting;
    for (const auto& [code, request] : requests_) {
        if (request.grant || !request.is_live(now) || is_anothers_login(request, viewer)) continue;
        waiting.push_back(request);
    }
    return waiting;
}

Task<IdentityResult<Approval>> Pairing::approve(std::string code, std::optional<std::string> name,
                                                Profile approver) {
    // The key comes first, so that nothing can withdraw the request between its check and the new device.
    const SecretKey key = co_await minting_key();
    const PairingRequest request = CO_TRY(find_live(code, unknown_code))->second;
    if (is_anothers_login(request, approver)) {
        co_return fail(IdentityError::forbidden("esta solicitud de login pertenece a otro perfil"));
    }

    const std::uint64_t now = clock();
    const PairingGrant grant = mint_grant(key);
    const DeviceInfo device{
        .token_hash = sha256_hex(grant.device_token),
        .name = trimmed_or_none(name).value_or(request.device_name),
        .type = request.device_type,
        .created_at = now,
        .last_seen = now,
        .user_fp = request.user_fp ? request.user_fp : approver,
    };
    // A request whose device could not be stored waits as it did, to be approved again.
    if (const auto saved = co_await credentials_.devices.add(device); !saved) {
        log_error("[auth/pair] no se pudo guardar el dispositivo: {}", saved.error().message);
        co_return fail(saved.error());
    }
    if (const auto found = requests_.find(request.code); found != requests_.end())
        found->second.grant = grant;
    co_return Approval{grant, device};
}

IdentityResult<std::string> Pairing::reject(std::string_view code, const Profile& caller) {
    const auto found = requests_.find(normalised(code));
    if (found == requests_.end()) return fail(code_not_found(unknown_code));
    if (is_anothers_login(found->second, caller)) {
        return fail(IdentityError::forbidden("esta solicitud pertenece a otro perfil"));
    }
    return requests_.extract(found).key();
}

IdentityResult<std::optional<PairingGrant>> Pairing::collect(std::string_view code,
                                                             std::string_view address) {
    const auto found = TRY(find_live(code, "Código de emparejamiento no existe o ya fue usado", address));
    if (!found->second.grant) return std::nullopt;
    return requests_.extract(found).mapped().grant;
}

std::optional<PairingGrant> Pairing::collect_login(const std::string& user_fp, std::string_view address) {
    const auto found = std::ranges::find_if(requests_, [&](const auto& entry) {
        const PairingRequest& request = entry.second;
        return request.user_fp == user_fp && request.grant && is_same_address(request.address, address);
    });
    if (found == requests_.end()) return std::nullopt;
    return requests_.extract(found).mapped().grant;
}

void Pairing::drop_logins_of(const std::string& user_fp) {
    std::erase_if(requests_, [&](const auto& entry) { return entry.second.user_fp == user_fp; });
}

// Anybody can file requests, so they must not pile up. An approved sign-in waits for its user.
void Pairing::sweep_expired(std::uint64_t now) {
    std::erase_if(requests_, [now](const auto& entry) {
        const PairingRequest& other = entry.second;
        return !other.is_live(now) && !(other.user_fp && other.grant);
    });
}

// Sign-ins are left out: only who knows a user's fingerprint can ask for one, and each address has one at a
// time per user.
IdentityResult<> Pairing::check_room(const std::string& address) const {
    std::size_t waiting = 0;
    std::size_t from_address = 0;
    for (const auto& [code, request] : requests_) {
        if (request.user_fp) continue;
        ++waiting;
        if (request.address == address) ++from_address;
    }
    return orva::check_room(waiting_devices, waiting, from_address, address);
}

std::string Pairing::insert(PairingRequest request) {
    const std::uint64_t now = clock();
    std::string code = generate_pairing_code();
    while (requests_.contains(code)) code = generate_pairing_code();
    request.code = code;
    request.created_at = now;
    requests_.emplace(code, std::move(request));
    return code;
}

IdentityResult<Pairing::Requests::iterator> Pairing::find_live(std::string_view code,
                                                               std::string_view missing_text,
                                                               std::optional<std::string_view> address) {
    const auto found = requests_.find(normalised(code));
    const auto is_elsewhere = [&](const PairingRequest& request) {
        return address && !is_same_address(request.address, *address);
    };
    if (found == requests_.end() || is_elsewhere(found->second)) return fail(code_not_found(missing_text));
    if (found->second.is_live(clock())) return found;
    requests_.erase(found);
    return fail(
        IdentityError::not_found("PAIRING_CODE_EXPIRED", "Código de emparejamiento expirado (5 min)"));
}

Task<SecretKey> Pairing::minting_key() const {
    if (const auto store = co_await keystore_load_ok()) co_return store->key;
    co_return SecretKey{sha256(credentials_.auth_token.value_or(""))};
}

}  // namespace orva
