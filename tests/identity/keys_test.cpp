/*
 * Checks key derivation against fixed outputs, and the loading of the master key file against
 * contents with one fault each, written in turn to the same path.
 */
#include <numeric>

#include "core/folders.h"
#include "identity/key_store.h"
#include "platform/files.h"
#include "support/encoding.h"
#include "tests/support/async_test.h"

namespace orva {
namespace {

using test::must;
using testing::HasSubstr;

// The expected values come from Node's HKDF and from the reference program of Argon2.
TEST(Keys, AreDerivedAsOtherImplementationsDeriveThem) {
    SecretKey key;
    // Bytes 0, 1, 2 and so on all differ, so a derivation that mixed up their order would give
    // another result.
    std::iota(key.bytes.begin(), key.bytes.end(), std::uint8_t{0});
    EXPECT_EQ(derive_auth_token(key), "4bf9b7f1e8eb7aaecd4b5fd66ca0e50ef1d732e80f74edbd6969011de879e115");
    EXPECT_EQ(derive_node_token(key), "FHSXrPFjMw/PdOXyOoYffeVviXXiBzHY43WdQ/bvW1k=");
    EXPECT_EQ(
        hex_encode(
            must(derive_passphrase_key("correct horse battery", std::string("0123456789abcdef"))).bytes),
        "ebd23ba828c34ec430850a85be94098aa108d25190bf10bce1f5c4d0ab7171ae");
}

ASYNC_TEST(KeyStore, SaysWhatIsWrongWithItsFile) {
    // A missing file is no error: the load succeeds and holds nothing.
    EXPECT_FALSE(must(co_await load_keystore()));
    must(create_folders(keys_dir()));

    const std::string key = base64_encode(std::string(32, 'k'));
    // The first three contents are arrays, read by position, and the last is an object, read by
    // name. The second shows that the letter case of the kind counts.
    const std::pair<Json, std::string_view> files[] = {
        {{1, "random", nullptr, base64_encode(std::string(31, 'k')), 0},
         "key_b64 debe decodificar a 32 bytes, se recibieron 31"},
        {{1, "Random", nullptr, key, 0}, "unknown variant `Random`, expected `random` or `passphrase`"},
        {{2, "random", nullptr, key, 0}, "versión de keystore no soportada: 2"},
        {{{"version", 1}, {"key_b64", key}}, "missing field `kind`"},
    };
    for (const auto& [content, fault] : files) {
        must(write_file(master_key_path(), to_text(content)));
        EXPECT_THAT((co_await load_keystore()).error(), HasSubstr(fault));
    }
}

}  // namespace
}  // namespace orva
