/*
 * Gives an index test a database to fill: the constructor lets the index touch it first, then
 * add_chunk inserts rows through a connection of its own, without the index being told.
 */
#pragma once

#include <cmath>

#include "memory/embedder.h"
#include "runtime/prompt/conversation_index.h"
#include "storage/sqlite.h"
#include "tests/support/async_test.h"

namespace orva::test {

/// An empty conversation index, and the part of the program that writes it.
struct ConversationIndexFixture : testing::Test {
    // add_chunk does not create the chunks table, so it has to exist before the first insert; this
    // count is the only step that runs earlier.
    ConversationIndexFixture() { run(index.count_chunks()); }

    void add_chunk(const ChunkRecord& chunk) {
        std::vector<std::byte> embedding;
        for (const float component : embed_text_512(chunk.content)) {
            // Scales a component to a signed byte: 1.0 becomes 127, and 0.5 becomes 64 because
            // lround takes 63.5 away from zero.
            embedding.push_back(static_cast<std::byte>(std::lround(component * 127)));
        }
        must(must(sqlite::Connection::open(index_db_path()))
                 .execute(
                     "INSERT INTO chunks (source, session_id, session_title, directory, role, created_at, "
                     "seq, content, embedding) VALUES ('test', ?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
                     {chunk.session_id, chunk.session_title, chunk.directory, chunk.role, chunk.created_at,
                      ++sequence, chunk.content, sqlite::Blob(embedding)}));
    }

    ConversationIndex index;
    int sequence = 0;
};

}  // namespace orva::test
