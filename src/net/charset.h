#pragma once

#include <string>
#include <string_view>

namespace orva {

/// A body as UTF-8 text. A byte-order mark, which is dropped, decides the encoding, else the "charset" of
/// `content_type`. UTF-16 and the Western European encodings are known; any other is read as UTF-8.
/// What cannot be decoded becomes U+FFFD.
std::string decode_body(std::string_view bytes, std::string_view content_type);

/// A web page as UTF-8 text: as `decode_body`, but where `content_type` names no charset, the page's own
/// `<meta charset>`, or its `<meta http-equiv="Content-Type">`, names it.
std::string decode_page(std::string_view bytes, std::string_view content_type);

}  // namespace orva
