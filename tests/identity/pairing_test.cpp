/*
 * Tests how a Pairing hands out codes, replaces, expires and approves requests, and gives a token
 * to whoever asked for it. The fixture replaces the clock with a number that tests advance by
 * hand, so no test waits. A request yields a code; collecting with it gives an empty success while
 * the request waits, the grant once it is approved, or an error.
 */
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
    // Declared before `pairing`, whose constructor takes it: members are built in the order of
    // their declaration.
    Credentials credentials;
    Pairing pairing{credentials};
};

TEST_F(PairingRules, ARepeatGetsACodeOfItsOwnAndReplacesOnlyTheRequestThatWaitsAtItsAddress) {
    const std::string login = pairing.request_login("ana", "Ana", "");
    const std::string first = must(pairing.request_device("Kiosk", "", "10.0.0.2"));
    const std::string elsewhere = must(pairing.request_device("Kiosk", "", "10.0.0.3"));
    // One tick short of the 300'000 after which a request expires, so the first code below is gone
    // because it was replaced, not because of its age.
    now += 299'999;
    const std::string repeat = must(pairing.request_device("Kiosk", "", "10.0.0.2"));
    EXPECT_NE(repeat, first);
    EXPECT_NE(repeat, elsewhere);
    EXPECT_EQ(pairing.collect(first, "10.0.0.2").error().code, "PAIRING_CODE_NOT_FOUND");
    EXPECT_EQ(must(pairing.collect(elsewhere, "10.0.0.3")), std::nullopt);
    // A device may choose any name: one called "login:Ana" at the same address neither gets nor
    // displaces Ana's sign-in code.
    EXPECT_NE(must(pairing.request_device("login:Ana", "", "")), login);
    EXPECT_EQ(must(pairing.collect(login, "")), std::nullopt);

    // This tick expires `elsewhere`, made at the start, but not `repeat`, whose time began when it
    // was made.
    now += 1;
    // The wrong address is told that there is no such code, not that it expired. It has to ask
    // first, because the answer to the right address removes the request, as the third call shows.
    EXPECT_EQ(pairing.collect(elsewhere, "10.0.0.2").error().code, "PAIRING_CODE_NOT_FOUND");
    EXPECT_EQ(pairing.collect(elsewhere, "10.0.0.3").error().code, "PAIRING_CODE_EXPIRED");
    EXPECT_EQ(pairing.collect(elsewhere, "10.0.0.3").error().code, "PAIRING_CODE_NOT_FOUND");
    EXPECT_EQ(must(pairing.collect(repeat, "10.0.0.2")), std::nullopt);
}

ASYNC_TEST_F(PairingRules, ARepeatedSignInGetsACodeOfItsOwnAndLeavesAnApprovedOneToItsAsker) {
    const std::string first = pairing.request_login("ana", "Ana", "127.0.0.1");
    const std::string elsewhere = pairing.request_login("ana", "Ana", "10.0.0.2");
    const std::string repeat = pairing.request_login("ana", "Ana", "::1");
    EXPECT_NE(repeat, first);
    EXPECT_EQ(pairing.collect(first, "127.0.0.1").error().code, "PAIRING_CODE_NOT_FOUND");
    EXPECT_EQ(must(pairing.collect(elsewhere, "10.0.0.2")), std::nullopt);

    const Approval approval = must(co_await pairing.approve(repeat, {}, {}));
    // An approved request is not replaced by a new one: its token still waits for the holder of
    // the old code, and the new code starts out unapproved.
    const std::string after = pairing.request_login("ana", "Ana", "127.0.0.1");
    EXPECT_NE(after, repeat);
    EXPECT_EQ(must(pairing.collect(repeat, "::1"))->device_token, approval.grant.device_token);
    EXPECT_EQ(must(pairing.collect(after, "::1")), std::nullopt);
}

ASYNC_TEST_F(PairingRules, ANewRequestSweepsTheExpiredOnesButNotAnApprovedSignIn) {
    const std::string forgotten = must(pairing.request_device("a", "", ""));
    const std::string sign_in = pairing.request_login("ana", "Ana", "10.0.0.2");
    const Approval approval = must(co_await pairing.approve(sign_in, {}, {}));
    // Both earlier requests reach their age limit here, and the next request triggers the sweep.
    now += 300'000;
    must(pairing.request_device("b", "", ""));

    EXPECT_EQ(pairing.reject(forgotten, {}).error().code, "PAIRING_CODE_NOT_FOUND");
    // A sign-in can be collected by user and address without its code. A try from another address
    // does not use it up, but the rightful one does: the last call finds nothing.
    EXPECT_FALSE(pairing.collect_login("ana", "10.0.0.3"));
    EXPECT_EQ(must(pairing.collect_login("ana", "10.0.0.2")).device_token, approval.grant.device_token);
    EXPECT_FALSE(pairing.collect_login("ana", "10.0.0.2"));
}

ASYNC_TEST_F(PairingRules, ADevicesTokenGoesOnlyToItsAddressAndThisMachineIsOneAddress) {
    for (const auto& [asked_from, polled_from, served] : {
             std::tuple("10.0.0.2", "10.0.0.2", true),
             std::tuple("10.0.0.2", "10.0.0.3", false),
             std::tuple("10.0.0.2", "127.0.0.1", false),
             std::tuple("127.0.0.1", "::1", true),
             std::tuple("127.0.0.1", "127.0.0.2", true),
             std::tuple("::1", "::ffff:127.0.0.1", true),
             std::tuple("127.0.0.1", "10.0.0.2", false),
         }) {
        const std::string code = must(pairing.request_device(polled_from, "", asked_from));
        const std::string pair = fmt::format("{} then {}", asked_from, polled_from);
        // Nothing is approved yet, so success here means only that the address was accepted.
        EXPECT_EQ(pairing.collect(code, polled_from).has_value(), served) << pair;
        must(co_await pairing.approve(code, {}, {}));
        const auto polled = pairing.collect(code, polled_from);
        EXPECT_EQ(polled && *polled, served) << pair;
        if (served) continue;
        EXPECT_EQ(polled.error().code, "PAIRING_CODE_NOT_FOUND") << pair;
        // The refused poll must not consume the grant: the address that asked can still fetch it.
        EXPECT_TRUE(must(pairing.collect(code, asked_from))) << pair;
    }
}

TEST_F(PairingRules, StrangersCanFileOnlySoManyRequestsWithOnlySoLongNames) {
    // One character beyond each limit; the accepted request below sits exactly on both, 256 for
    // the name and 64 for the type.
    EXPECT_EQ(pairing.request_device(std::string(257, 'n'), "", "10.0.0.2").error().code, "BAD_REQUEST");
    EXPECT_EQ(pairing.request_device("n", std::string(65, 't'), "10.0.0.2").error().code, "BAD_REQUEST");
    must(pairing.request_device(std::string(256, 'n'), std::string(64, 't'), "10.0.0.2"));

    const auto request_from = [&](int host, int device) {
        return pairing.request_device(fmt::format("device {}", device), "", fmt::format("10.0.1.{}", host));
    };
    // An address may have ten requests waiting. A repeat passes at that limit because it takes the
    // place of its own earlier request.
    for (int device = 0; device < 10; ++device) must(request_from(0, device));
    EXPECT_EQ(request_from(0, 10).error().code, "TOO_MANY_PAIRING_REQUESTS");
    EXPECT_TRUE(request_from(0, 1));  // Its own code again.
    for (int host = 1; host <= 9; ++host) {
        for (int device = 0; device < (host < 9 ? 10 : 9); ++device) must(request_from(host, device));
    }
    EXPECT_EQ(request_from(10, 0).error().code, "TOO_MANY_PAIRING_REQUESTS");
    // A sign-in still gets its code when the list is full for devices.
    pairing.request_login("ana", "Ana", "10.0.1.10");

    now += 300'000;
    must(request_from(10, 0));
    // Everything older has expired, the sign-in included, so only the request just made is left.
    EXPECT_EQ(pairing.pending({}).size(), 1);
}

ASYNC_TEST_F(PairingRules, AUserHasNoSayInAnothersSignIn) {
    const std::string code = pairing.request_login("ana", "Ana", "");
    EXPECT_TRUE(pairing.pending("beto").empty());
    // The refusals leave the request in place, which is why Ana can still approve it at the end.
    EXPECT_EQ((co_await pairing.approve(code, {}, "beto")).error().code, "FORBIDDEN");
    EXPECT_EQ(pairing.reject(code, "beto").error().code, "FORBIDDEN");
    EXPECT_EQ(must(co_await pairing.approve(code, {}, "ana")).device.user_fp, "ana");
}

}  // namespace
}  // namespace orva
