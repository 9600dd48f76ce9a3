/*
 * Follows one provider's key through being set, badly set, removed and set again by another route,
 * and checks after each change which bearer token a new session's prompt really carries to the
 * scripted model server.
 */
#include "tests/support/daemon.h"

namespace orva::test {
namespace {

TEST(ProviderRoutes, SessionsSendTheKeyThatWasGivenLastAndNoneThatWasRemoved) {
    ModelServer model;
    model.otherwise(says("Hola"));
    const Daemon daemon;
    const std::string path = "/api/v1/providers/mine/auth";
    const auto key_sent = [&]() -> std::string {
        // Counted first, since otherwise the last request of an earlier call would be taken for
        // this one when the daemon sends nothing.
        const std::size_t before = model.request_count();
        const std::string session = daemon.create_session({{"provider", "mine"}});
        daemon.post_events("/api/v1/sessions/" + session + "/prompt", {{"prompt", "hola"}}).rest();
        if (model.request_count() == before) return "no request";
        return std::string(bearer_token(model.requests().back().headers).value_or(""));
    };

    EXPECT_EQ(daemon.put(path, {{"value", "key-1"}, {"base_url", model.base_url()}}).body,
              R"({"provider":"mine","status":"ok"})");
    // In the third body a numeric `api_key` is refused although `value` is a proper string. The
    // next check shows that key-1 survived all three.
    for (const Json& keyless : {Json(), Json::array(), Json{{"api_key", 7}, {"value", "key-2"}}}) {
        EXPECT_EQ(daemon.put(path, keyless).json["error"]["code"], "MISSING_API_KEY");
    }
    EXPECT_EQ(key_sent(), "key-1");

    EXPECT_EQ(daemon.del(path).status, 200);
    EXPECT_EQ(key_sent(), "no request");

    const Json settings{{"name", "mine"}, {"api_key", "key-3"}, {"base_url", model.base_url()}};
    EXPECT_EQ(daemon.patch("/api/v1/config", settings).body,
              R"({"model":"gpt-4","provider":"mine","status":"ok"})");
    EXPECT_EQ(key_sent(), "key-3");
    // Every key used here starts with "key-", so one search covers them all.
    EXPECT_THAT(daemon.output(), testing::Not(testing::HasSubstr("key-")));
}

}  // namespace
}  // namespace orva::test
