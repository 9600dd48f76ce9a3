#pragma once

#include <optional>
#include <string>

#include "bridge/auth_identity.h"
#include "bridge/state.h"
#include "net/router.h"

namespace orva {

/// The gate before the route table. It first refuses a page of another site that `may_act_from_another_site`
/// does not let through. It attaches an `AuthIdentity` to a request that it admits, and none to a public one.
/// It refuses with an empty body: 401 without a token or with a revoked one, else 403.
///
/// A body that arrives after the gate let its head in is read only for whom its tokens stand for once it
/// is complete: a caller refused by then gets the gate's refusal in place of the body, and one whose
/// identity has changed reaches the handler as what it is now.
Task<Response> auth_middleware(BridgeState& state, Request& request, Next next);

/// Whether a page of another site, which any site can have the owner's browser open, may make the request:
/// only to check the health, or with a bearer that names somebody (the owner, a user, a device or another
/// body). The public requests that would file something in the owner's name take only the owner's token from
/// such a page. The first gate of the API and that of the cluster ask it of what `is_page_of_another_site`
/// tells, before anything is read or done, and answer a refusal with `foreign_origin_refusal`. Native
/// programs, the front ends and the daemon's own pages are never asked, and any bearer makes them a guest.
Task<bool> may_act_from_another_site(Credentials& credentials, const Request& request);

/// 403 FOREIGN_ORIGIN, with a flat error.
Response foreign_origin_refusal();

/// What the gate judges a request by, kept so that it can be judged again later.
struct PresentedCredentials {
    Method method = Method::Get;
    std::string path;
    std::string query;
    std::optional<std::string> bearer;
};

PresentedCredentials presented_credentials(const Request& request);

inline Result<PresentedCredentials, Refusal> extract(Tag<PresentedCredentials>, const Request& request) {
    return presented_credentials(request);
}

/// Who presents these credentials at this moment, or the status with which the gate now refuses them.
/// Public requests are not judged here.
Task<Result<AuthIdentity, int>> judge_caller(BridgeState& state, PresentedCredentials presented);

/// Ends when a withdrawal makes `presented` stand for another caller than `caller`, or for none.
Task<> until_withdrawn(BridgeState& state, PresentedCredentials presented, AuthIdentity caller);

}  // namespace orva
