/*
 * Turns errors into responses under a captured log: one shape nests code and message under
 * "error", the other puts the code there and the message beside it.
 */
#include "bridge/api_error.h"

#include "support/log.h"

namespace orva {
namespace {

TEST(ApiError, HasTwoShapesAndLogsOnlyTheNestedServerErrors) {
    const LogCapture log;
    const Response nested = to_response(api_error_internal("a \"b\""));
    const Response flat = to_response(FlatError{"sin clave", "NO_KEY", 500});
    to_response(api_error_bad_request("not logged"));

    EXPECT_EQ(nested.status, 500);
    EXPECT_EQ(nested.body, R"({"error":{"code":"INTERNAL_ERROR","message":"a \"b\""}})");
    EXPECT_EQ(flat.body, R"({"error":"NO_KEY","message":"sin clave"})");
    // Matches the whole log, so the flat 500 left no line either.
    EXPECT_THAT(log.lines(), testing::ElementsAre("[bridge] API error 500 INTERNAL_ERROR: a \"b\""));
}

}  // namespace
}  // namespace orva
