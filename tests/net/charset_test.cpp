/*
 * Feeds bytes with a content type or a meta element to the two decoders and compares the UTF-8
 * that comes out.
 */
#include "net/charset.h"

#include <gtest/gtest.h>

namespace orva::test {
namespace {

using namespace std::string_view_literals;

// The `sv` suffix keeps the zero bytes, which would otherwise end the literal. D83D DE00 is a
// surrogate pair and gives one character. In the last case D83D has no partner and the final byte
// has no second half, so each becomes U+FFFD.
TEST(Charset, TheMarkWinsOverTheLabelAndUtf8IsTheDefault) {
    const struct {
        std::string_view bytes, content_type, text;
    } cases[] = {
        {"ñ\xFF", "", "ñ\uFFFD"},
        {"ñ", "text/html; charset=unheard-of", "ñ"},
        {"\xF1\x80\x9F", "text/html; x=y; Charset=\"ISO-8859-1\"", "ñ€Ÿ"},
        {"\xEF\xBB\xBFñ", "text/plain; charset=latin1", "ñ"},
        {"\xFF\xFE\xF1\x00\x3D\xD8\x00\xDE"sv, "text/plain; charset=utf-8", "ñ😀"},
        {"\xD8\x3D\x00x\x00"sv, "text/plain;charset=utf-16be", "\uFFFDx\uFFFD"},
    };
    for (const auto& [bytes, content_type, text] : cases) EXPECT_EQ(decode_body(bytes, content_type), text);
}

// The header's label outranks the element. An element that could be read as single bytes cannot be
// in UTF-16, so that label means UTF-8.
TEST(Charset, APageWithoutALabelIsReadAsItsMetaElementSays) {
    const struct {
        std::string_view page, content_type, text;
    } cases[] = {
        {"<meta charset=latin1>\xF1", "text/html", "<meta charset=latin1>ñ"},
        {"<meta name=x><META Charset = 'ISO-8859-1'/>\xF1", "text/html",
         "<meta name=x><META Charset = 'ISO-8859-1'/>ñ"},
        {"<meta content=\"text/html;charset=windows-1252\">\x80", "",
         "<meta content=\"text/html;charset=windows-1252\">€"},
        {"<meta charset=\"latin1\">\xC3\xB1", "text/html; charset=utf-8", "<meta charset=\"latin1\">ñ"},
        {"<meta charset=utf-16>\xC3\xB1", "text/html", "<meta charset=utf-16>ñ"},
        {"<meta name=charset>\xF1", "text/html", "<meta name=charset>\uFFFD"},
        {"<p>charset=latin1</p>\xF1", "text/html", "<p>charset=latin1</p>\uFFFD"},
    };
    for (const auto& [page, content_type, text] : cases)
        EXPECT_EQ(decode_page(page, content_type), text) << page;
}

}  // namespace
}  // namespace orva::test
