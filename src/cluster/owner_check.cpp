#include "cluster/owner_check.h"

#include "cluster/headers.h"
#include "support/crypto.h"
#include "support/encoding.h"
#include "support/log.h"
#include "support/random.h"
#include "support/text.h"

namespace orva {
namespace {

constexpr std::size_t longest_status = 1024 * 1024;

/// What a master says of itself. A text is empty when it does not say.
struct Claim {
    std::string owner_hash;
    std::string proof;
};

/// Nothing when the master cannot be reached or refuses.
Task<std::optional<Claim>> ask_for_claim(const MasterLink& master, std::string challenge) {
    ClientRequest request = master.anonymous_request("status");
    request.timeout = master.limits.owner_check;
    request.headers.add(cluster_header::challenge, std::move(challenge));
    auto reply = co_await send_request(std::move(request));
    if (!reply || !reply->is_success()) co_return std::nullopt;

    const std::string text = (co_await reply->read_all(longest_status)).value_or("");
    co_return Claim{string_member(parse_json(text).value_or(Json()), "owner_hash").value_or(""),
                    std::string(reply->headers().find(cluster_header::proof).value_or(""))};
}

Result<void, SyncState> refuse_other_owner(const MasterLink& master, const Claim& claim,
                                           RecurringFailure& failure) {
    if (!master.owner_hash || claim.owner_hash.empty() || claim.owner_hash == master.owner_hash) return {};
    failure.failed(fmt::format("[cluster:sync] owner_hash del MASTER ({}) ≠ nuestro ({}) — NO sincronizar",
                               claim.owner_hash, *master.owner_hash));
    return fail(SyncState::OwnerMismatch);
}

/// The "host:port" that `url` leads to.
std::string address_of(std::string_view url) {
    if (const auto parts = split_once(url, "://")) url = parts->second;
    const std::string authority(url.substr(0, url.find('/')));
    return contains(authority, ':') ? authority : authority + ":80";
}

std::string new_challenge() {
    return hex_encode(random_key());
}

}  // namespace

std::string node_proof(std::string_view node_token, std::string_view challenge, std::string_view address) {
    return hex_encode(hmac_sha256(node_token, fmt::format("{}|{}", challenge, address)));
}

Task<Result<void, SyncState>> check_elected_master(const MasterLink& master, RecurringFailure& failure) {
    const std::string challenge = new_challenge();
    const Claim claim = (co_await ask_for_claim(master, challenge)).value_or(Claim{});
    CO_TRY(refuse_other_owner(master, claim, failure));

    const std::string expected = node_proof(master.node_token, challenge, address_of(master.base_url));
    if (constant_time_equal(claim.proof, expected)) {
        failure.recovered("[cluster:sync] owner_hash del MASTER verificado de nuevo");
        co_return Result<void, SyncState>();
    }
    failure.failed("[cluster:sync] No se pudo verificar owner_hash del MASTER — NO sincronizar");
    co_return fail(SyncState::Error);
}

Task<Result<void, SyncState>> check_joined_master(const MasterLink& master, RecurringFailure& failure) {
    const auto claim = co_await ask_for_claim(master, new_challenge());
    if (!claim) {
        failure.failed(
            "[cluster:sync] No se pudo verificar owner_hash del MASTER — se continúa con auth Bearer.");
        co_return Result<void, SyncState>();
    }
    CO_TRY(refuse_other_owner(master, *claim, failure));
    failure.recovered("[cluster:sync] El MASTER responde de nuevo sobre su owner_hash");
    co_return Result<void, SyncState>();
}

}  // namespace orva
