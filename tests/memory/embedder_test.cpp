/*
 * Fixes the numbers that text embeddings consist of, because vectors already stored can be
 * compared with new ones only while words keep their buckets. The tests follow the path from
 * splitting text into words, through hashing them into 512 buckets, to the cosine of two vectors.
 */
#include "memory/embedder.h"

#include <map>

#include <gmock/gmock.h>

namespace orva {
namespace {

using namespace testing;

std::map<std::size_t, float> buckets_of(std::string_view text) {
    const Embedding embedding = embed_text_512(text);
    EXPECT_EQ(embedding.size(), 512);
    std::map<std::size_t, float> buckets;
    for (std::size_t i = 0; i < embedding.size(); ++i) {
        if (embedding[i] != 0) buckets[i] = embedding[i];
    }
    return buckets;
}

TEST(Embedder, KeepsTheStoredFormat) {
    EXPECT_THAT(buckets_of("abc"), ElementsAre(Pair(285, 1)));
    EXPECT_THAT(buckets_of("Hello, World!"),
                ElementsAre(Pair(36, FloatEq(0.7071068F)), Pair(217, FloatEq(0.7071068F))));
    // Counts are scaled to length 1: "a" twice and "b" once give 2/√5 = 0.894 and 1/√5 = 0.447.
    EXPECT_THAT(buckets_of("a a b"),
                ElementsAre(Pair(10, FloatEq(0.4472136F)), Pair(499, FloatEq(0.8944272F))));
    EXPECT_THAT(buckets_of(" ,_- "), IsEmpty());
    EXPECT_EQ(token_hash("hi1700000000"), 0x7950f1df93cfb80b);
}

TEST(Embedder, KnowsTheWordsOfEveryScript) {
    EXPECT_THAT(tokenize_alnum("¿naïve_x²—日本語 🙂 ⅳ"), ElementsAre("naïve", "x²", "日本語", "ⅳ"));
    // The capital Σ at the end has the plain lowercase σ, so it must be made equal to the final ς.
    EXPECT_EQ(embed_text_512("ÁNGEL ΟΔΟΣ"), embed_text_512("ángel, οδος"));
}

TEST(Embedder, CosineIsZeroWhereThereIsNoAngle) {
    const Embedding slanted{3, 4};
    EXPECT_FLOAT_EQ(cosine_similarity(slanted, Embedding{6, 8}), 1);
    EXPECT_EQ(cosine_similarity(slanted, Embedding{0, 0}), 0);
    // 3e38 squared overflows a float; the answer has to be 0 and not NaN.
    EXPECT_EQ(cosine_similarity(slanted, Embedding{3e38F, 3e38F}), 0);
    EXPECT_EQ(cosine_similarity({}, {}), 0);
    EXPECT_EQ(cosine_similarity(slanted, Embedding{1}), 0);
    // The shorter vector is filled up with zeros: (3·1 + 4·0) / (5·1) = 0.6.
    EXPECT_FLOAT_EQ(padded_cosine(slanted, Embedding{1}), 0.6F);
    EXPECT_FLOAT_EQ(padded_cosine(Embedding{1}, slanted), 0.6F);
}

}  // namespace
}  // namespace orva
