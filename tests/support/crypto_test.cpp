#include "support/crypto.h"

#include <set>

#include <gmock/gmock.h>

#include "support/encoding.h"
#include "support/random.h"
#include "support/regex.h"

namespace orva {
namespace {

TEST(Crypto, MatchesThePublishedVectors) {
    EXPECT_EQ(sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // RFC 4231, case 2.
    EXPECT_EQ(hex_encode(hmac_sha256("Jefe", "what do ya want for nothing?")),
              "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
    // RFC 5869, cases 1 and 3.
    const std::string key(22, '\x0B');
    EXPECT_EQ(hex_encode(hkdf_sha256(*hex_decode("000102030405060708090a0b0c"), key,
                                     *hex_decode("f0f1f2f3f4f5f6f7f8f9"))),
              "3cb25f25faacd57a90434f64d0362f2a2d2d0a90cf1a5a4c5db02d56ecc4c5bf");
    EXPECT_EQ(hex_encode(hkdf_sha256({}, key, {})),
              "8da4e775a563c18f715f802a063c5a31b8a11f5c5ee1879ec3454e5f3c738d2d");
}

TEST(Crypto, Argon2idAgreesWithTheReferenceCode) {
    const Argon2Cost cost{.memory_kib = 19456, .passes = 2};
    EXPECT_EQ(hex_encode(argon2id("contraseña", "0123456789abcdef", cost).value()),
              "02070ee61bdfc185f82e2ea482e67807d54a889421edbde5cbdc7247e511fee1");
    EXPECT_FALSE(argon2id("contraseña", "short salt", cost));
}

TEST(Crypto, SipHashCoversPartialAndWholeBlocks) {
    EXPECT_EQ(siphash13("abc\xFF"), 0xef09e0f4895a251dU);
    EXPECT_EQ(siphash13("12345678"), 0x3489982430560a87U);
    EXPECT_EQ(siphash13("a text of several blocks."), 0xefb1823f5c93106fU);
}

TEST(Crypto, ComparesWholeValues) {
    EXPECT_TRUE(constant_time_equal("token", "token"));
    EXPECT_FALSE(constant_time_equal("token", "tokeN"));
    EXPECT_FALSE(constant_time_equal("", "token"));
}

TEST(Random, UuidsAreOfVersionFourAndDistinct) {
    const Regex form("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
    std::set<std::string> seen;
    for (int i = 0; i < 100; ++i) {
        const std::string uuid = new_uuid();
        EXPECT_TRUE(form.is_match(uuid) && seen.insert(uuid).second) << uuid;
    }
}

}  // namespace
}  // namespace orva
