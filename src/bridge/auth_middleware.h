#pragma once

#include <optional>
#include <string>

#include "bridge/auth_identity.h"
#include "bridge/state.h"
#include "net/router.h"

namespace orva {

/// The gate before the route table, behind `refuse_pages_of_other_sites`. It attaches an `AuthIdentity` to a
/// request that it admits, and none to a public one. It refuses with an empty body: 401 without a token or
/// with a revoked one, else 403.
///
/// A body that arrives after the gate let its head in is read only for whom its tokens stand for once it
/// is complete: a caller refused by then gets the gate's refusal in place of the body, and one whose
/// identity has changed reaches the handler as what it is now.
Task<Response> auth_middleware(BridgeState& state, Request& request, Next next);

/// The first gate of every route table of the API. A page of another site, which any site can have the
/// owner's browser open, is refused with 403 and a flat error before anything is read or done, unless it
/// checks the health or its bearer names somebody: the owner, a user, a device or another body. The public
/// requests that would file something in the owner's name take only the owner's token from such a page.
/// Native programs, the front ends and the daemon's own pages pass, and any bearer makes them a guest.
Task<Response> refuse_pages_of_other_sites(Credentials& credentials, Request& request, Next next);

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
