#include "identity/pairing.h"

#include "tests/support/async_test.h"

namespace orva {
namespace {

using test::must;

class PairingRules : public testing::Test {
protected:
    PairingRules() {
        pairing.clock = [this] { return now; };
    }

    std::uint64_t now = 1'000'000;
    Credentials credentials;
    Pairing pairing{credentials};
};

TEST_F(PairingRules, ALiveCodeIsGivenAgainOnlyToTheSameNameAtTheSameAddress) {
    const std::string login = pairing.request_login("ana", "Ana");
    const std::string code = pairing.request_device("Kiosk", "", "10.0.0.2");
    now += 299'999;
    EXPECT_EQ(pairing.request_device("Kiosk", "", "10.0.0.2"), code);
    EXPECT_NE(pairing.request_device("Kiosk", "", "10.0.0.3"), code);
    EXPECT_NE(pairing.request_device("login:Ana", "", ""), login);

    now += 1;
    EXPECT_EQ(pairing.collect(code).error().code, "PAIRING_CODE_EXPIRED");
    EXPECT_EQ(pairing.collect(code).error().code, "PAIRING_CODE_NOT_FOUND");
}

ASYNC_TEST_F(PairingRules, ANewRequestSweepsTheExpiredOnesButNotAnApprovedSignIn) {
    const std::string forgotten = pairing.request_device("a", "", "");
    const Approval approval = must(co_await pairing.approve(pairing.request_login("ana", "Ana"), {}, {}));
    now += 300'000;
    pairing.request_device("b", "", "");

    EXPECT_EQ(pairing.reject(forgotten, {}).error().code, "PAIRING_CODE_NOT_FOUND");
    EXPECT_EQ(must(pairing.collect_login("ana")).device_token, approval.grant.device_token);
    EXPECT_FALSE(pairing.collect_login("ana"));
}

ASYNC_TEST_F(PairingRules, AUserHasNoSayInAnothersSignIn) {
    const std::string code = pairing.request_login("ana", "Ana");
    EXPECT_TRUE(pairing.pending("beto").empty());
    EXPECT_EQ((co_await pairing.approve(code, {}, "beto")).error().code, "FORBIDDEN");
    EXPECT_EQ(pairing.reject(code, "beto").error().code, "FORBIDDEN");
    EXPECT_EQ(must(co_await pairing.approve(code, {}, "ana")).device.user_fp, "ana");
}

}  // namespace
}  // namespace orva
