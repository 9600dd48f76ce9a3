/*
 * Checks that the text of a page is valid UTF-8 and no longer than the decoded page.
 */
#include "fuzz/target.h"
#include "tools/html_text.h"

namespace orva {

void fuzz(std::string_view bytes) {
    const std::string page = decode_lossy(bytes);
    const std::string text = html_to_text(page);
    require(is_valid_utf8(text) && text.size() <= page.size());
}

}  // namespace orva
