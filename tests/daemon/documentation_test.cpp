#include <gmock/gmock.h>

#include "tests/support/daemon.h"

namespace orva {
namespace {

using test::no_token;
using testing::HasSubstr;
using testing::StartsWith;

TEST(Documentation, IsServedToAnyoneOutsideCors) {
    const test::Daemon daemon;

    const auto document = daemon.get("/api-doc/openapi.json", no_token);
    EXPECT_EQ(document.status, 200);
    EXPECT_THAT(document.body, StartsWith(R"({"openapi":"3.1.0","info":{"title":"orva-agent-runtime")"));
    EXPECT_FALSE(document.headers.contains("access-control-allow-origin"));

    auto request = daemon.request(Method::Get, "/api-doc", {}, no_token);
    request.follow_redirects = false;
    const auto redirect = daemon.send(request);
    EXPECT_EQ(redirect.status, 303);
    EXPECT_EQ(redirect.headers.find("location"), "/api-doc/");

    EXPECT_THAT(daemon.get("/api-doc/", no_token).body, HasSubstr("/api-doc/openapi.json"));
    EXPECT_THAT(daemon.get("/api-doc/swagger-ui-bundle.js", no_token).body, HasSubstr("SwaggerUIBundle"));
    EXPECT_EQ(daemon.get("/api-doc/no/such.js", no_token).status, 404);
    EXPECT_EQ(daemon.post("/api-doc/openapi.json", {}, no_token).status, 405);
}

}  // namespace
}  // namespace orva
