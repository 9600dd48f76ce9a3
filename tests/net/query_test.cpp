/*
 * The value of a query member is looked up by name, with the first match winning, and compared
 * with what a table expects.
 */
#include "net/query.h"

#include <gtest/gtest.h>

namespace orva {
namespace {

TEST(QueryMember, TakesTheFirstOfItsNamePercentDecodedWithPlusKept) {
    // Names are decoded before comparison, so "%74oken" matches, and a member without "=" gives an
    // empty string, unlike an absent one.
    const std::pair<std::string_view, std::optional<std::string>> cases[] = {
        {"token=a+b%2Fc%3D", "a+b/c="},
        {"view=1&token=uno&token=dos", "uno"},
        {"%74oken=x", "x"},
        {"token", ""},
        {"tokens=x&Token=y", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [query, token] : cases) EXPECT_EQ(first_query_member(query, "token"), token) << query;
}

}  // namespace
}  // namespace orva
