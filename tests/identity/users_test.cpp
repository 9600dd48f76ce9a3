/*
 * Runs approvals by different users and device tokens through IdentityServices, and judges each by
 * whether the waiting device can then collect a grant.
 */
#include "identity/users.h"

#include "identity/identity_services.h"
#include "support/crypto.h"
#include "tests/support/async_test.h"

namespace orva {
namespace {

using test::must;

// A refused approval leaves the request waiting; a granted one hands the device its token.
ASYNC_TEST(UserApproval, ARevokedDeviceOrADeletedUserMayNotApproveButTheOwnerIsNotAsked) {
    Credentials credentials;
    IdentityServices identity(credentials);
    const std::string ana = must(co_await identity.users.register_user("Ana", {})).fingerprint;
    const std::string live = "live-device-token";
    const std::string revoked = "revoked-device-token";
    // Devices are registered and revoked by the hash of their token, while approve_device below is
    // given the token itself.
    for (const std::string& token : {live, revoked})
        must(co_await credentials.devices.add({.token_hash = sha256_hex(token), .user_fp = ana}));
    must(co_await credentials.devices.revoke(sha256_hex(revoked), {}));

    struct Case {
        Profile approver;
        std::string token;
        bool approved;
    };
    // An empty token names no device, so only the user is checked. The owner, an empty profile,
    // passes even with a revoked token. "deleted" is no registered user, so a live token does not
    // help it.
    const Case cases[] = {
        {ana, live, true},   {ana, "", true},          {ana, revoked, false},
        {{}, revoked, true}, {"deleted", live, false},
    };
    for (const Case& test : cases) {
        const std::string code = must(identity.pairing.request_device("Kiosk " + test.token, "", ""));
        const auto approval = co_await identity.users.approve_device(code, {}, test.approver, test.token);
        // A request still waiting gives an empty success, not an error, so `must` holds in the
        // refused cases too.
        const auto grant = must(identity.pairing.collect(code, ""));
        EXPECT_EQ(grant.has_value(), test.approved) << test.approver.value_or("owner") << " " << test.token;
        if (test.approved) continue;
        EXPECT_EQ(approval.error().code, "FORBIDDEN");
        EXPECT_EQ(approval.error().message, may_not_approve);
    }
}

}  // namespace
}  // namespace orva
