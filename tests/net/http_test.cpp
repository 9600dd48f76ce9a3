/*
 * A table of headers is run through is_well_formed, which must accept token names with values free
 * of control characters and turn down the rest.
 */
#include "net/http.h"

#include <gtest/gtest.h>

namespace orva {
namespace {

TEST(HeaderCheck, TakesTokenNamesAndValuesWithoutControlCharacters) {
    // A tab and bytes above 0x7F pass in a value, while 0x7F itself does not. The name holding a
    // zero byte is built with its length of 5, since a plain literal would end at the zero and
    // test the valid name "na".
    const std::pair<Header, bool> cases[] = {
        {{"content-type", "application/json"}, true},
        {{"X-Any!#$%&'*+.^_`|~09az", "tab\tand blank and caf\xc3\xa9"}, true},
        {{"", "value"}, false},
        {{"two words", "value"}, false},
        {{"name:", "value"}, false},
        {{"na(me)", "value"}, false},
        {{"na\"me", "value"}, false},
        {{"na/me", "value"}, false},
        {{"na@me", "value"}, false},
        {{"na\x7Fme", "value"}, false},
        {{"caf\xc3\xa9", "value"}, false},
        {{std::string("na\0me", 5), "value"}, false},
        {{"name", "split\r\nx-evil: 1"}, false},
        {{"name", "bell\x07"}, false},
        {{"name", "delete\x7F"}, false},
    };
    for (const auto& [header, well_formed] : cases) {
        EXPECT_EQ(is_well_formed(header), well_formed) << header.name << ": " << header.value;
    }
}

}  // namespace
}  // namespace orva
