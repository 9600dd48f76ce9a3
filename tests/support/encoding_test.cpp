/*
 * Checks the text codecs and gzip in both directions, by exact output, by round trips and by the
 * input they have to refuse. Hex and base64 decoding turn malformed text down, while percent
 * decoding hands it through as it stands.
 */
#include "support/encoding.h"

#include <gmock/gmock.h>

#include "support/gzip.h"
#include "support/random.h"

namespace orva {
namespace {

TEST(Encoding, Hex) {
    EXPECT_EQ(hex_encode("\x01\xAB"), "01ab");
    EXPECT_EQ(hex_decode("01aB"), "\x01\xAB");
    // An odd length, a letter past "f", and the signs that a general number parser would take.
    for (const auto* text : {"0", "0g", "+1", "-1"}) EXPECT_EQ(hex_decode(text), std::nullopt) << text;
}

TEST(Encoding, Base64IsStrict) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"\xFB\xFF\xFF", "+///"}};
    for (const auto& [bytes, text] : cases) {
        EXPECT_EQ(base64_encode(bytes), text);
        EXPECT_EQ(base64_decode(text).value(), bytes);
    }
    // "Zh==" differs from "Zg==" only in the four spare bits after the byte, which have to be
    // zero.
    for (const auto* text : {"Zg", "Zg=", "Zh==", "Zg===", "Zg==\n", "Zg==Zg==", "-___", "====", "ññ"}) {
        EXPECT_FALSE(base64_decode(text)) << text;
    }
}

TEST(Encoding, Percent) {
    EXPECT_EQ(percent_encode("añ o/~+", "/"), "a%C3%B1%20o/~%2B");
    // Decoding runs once, so "%2541" stops at "%41". A "+" stays a plus here; only the form
    // variant makes it a space.
    EXPECT_EQ(percent_decode("a%c3%B1+%2541%zz%4"), "añ+%41%zz%4");
    EXPECT_EQ(form_encode("a b+&"), "a+b%2B%26");
    EXPECT_EQ(form_decode("a+b%2B"), "a b+");
}

TEST(Gzip, ReadsBackWhatItWrote) {
    for (const std::string& bytes : {std::string(), random_bytes(700'000), std::string(1 << 20, 'a')}) {
        const std::string compressed = gzip_compress(bytes);
        EXPECT_TRUE(compressed.starts_with("\x1F\x8B"));
        EXPECT_TRUE(gzip_decompress(compressed, bytes.size()).value() == bytes);
    }
    // Members set end to end read as one stream, and the limit counts their sum.
    EXPECT_EQ(gzip_decompress(gzip_compress("a") + gzip_compress("b"), 2).value(), "ab");
}

TEST(Gzip, RefusesDamagedCutAndOversizedInput) {
    std::string compressed = gzip_compress(std::string(1000, 'a'));
    EXPECT_EQ(gzip_decompress(compressed, 999).error().message, "decompressed data exceeds 999 bytes");
    EXPECT_FALSE(gzip_decompress("", 1000));
    EXPECT_FALSE(gzip_decompress(compressed.substr(0, compressed.size() - 1), 1000));
    // Gzip ends with a four-byte checksum and a four-byte length, so this flips a bit of the
    // checksum alone.
    compressed[compressed.size() - 5] ^= 1;
    EXPECT_FALSE(gzip_decompress(compressed, 1000));
}

}  // namespace
}  // namespace orva
