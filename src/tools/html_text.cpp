/*
 * Reduces a page to text with expressions whose order matters: scripts and styles go first,
 * contents included, since removing only their tags would leave the code behind.
 */
#include "tools/html_text.h"

#include <utility>

#include "support/regex.h"
#include "support/text.h"

namespace orva {

std::string html_to_text(std::string_view html) {
    static const Regex markup[] = {Regex("(?is)<script[^>]*>.*?</script>"),
                                   Regex("(?is)<style[^>]*>.*?</style>"), Regex("<[^>]*>")};
    // The ampersand comes last, or it would form new entities for the others.
    constexpr std::pair<std::string_view, std::string_view> entities[] = {
        {"&lt;", "<"},   {"&gt;", ">"},   {"&quot;", "\""}, {"&#39;", "'"},
        {"&#x27;", "'"}, {"&nbsp;", " "}, {"&amp;", "&"}};

    std::string text(html);
    // A space in place of each tag keeps words apart: "<p>a</p><p>b</p>" becomes "a b", not "ab".
    for (const Regex& pattern : markup) text = pattern.replace_all(text, " ");
    for (const auto& [entity, character] : entities) text = replace_all(text, entity, character);
    return join(split_whitespace(text), " ");
}

}  // namespace orva
