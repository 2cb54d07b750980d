// The pool of output chunks: every chunk reaches the writer in the order of the pieces, whatever
// order the workers make them in, with a pool that runs low; the last chunks go only to the piece
// being written; chunks with nothing in them, and any once the run has ended, go back to the pool.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <utility>
#include <vector>

#include "cores/piece_chunks.h"

namespace i2c::cores {
namespace {

struct Chunk {
  std::int64_t piece = -1;
  int index = -1;
  Chunk* next = nullptr;
};

using Pool = PieceChunks<Chunk>;

TEST(PieceChunks, WriterGetsEveryChunkInPieceOrderFromALowPool) {
  constexpr std::int64_t kPieces = 24;
  constexpr unsigned kWorkers = 4;
  for (const std::size_t chunks :
       {Pool::kReserved + 1, Pool::kReserved + 2 * kWorkers, std::size_t{40}}) {
    SCOPED_TRACE(chunks);
    std::vector<Chunk> memory(chunks);
    Pool pool;
    pool.prepare(kPieces, kWorkers);
    for (Chunk& c : memory) pool.add(&c);
    // Piece p makes p % 5 chunks (none at all for some), worker w the pieces w, w + 4, ...
    // A worker that gets no chunk says so and still finishes its pieces: an ASSERT on its own
    // thread would leave the writer below waiting for ever.
    std::atomic<int> no_chunk{0};
    std::vector<std::thread> workers;
    for (unsigned w = 0; w < kWorkers; ++w) {
      workers.emplace_back([&pool, &no_chunk, w] {
        for (std::int64_t p = w; p < kPieces; p += kWorkers) {
          for (int i = 0; i < p % 5; ++i) {
            Chunk* c = pool.take(p);
            if (c == nullptr) {
              ++no_chunk;
              break;
            }
            c->piece = p;
            c->index = i;
            pool.hand_over(p, c, true);
          }
          pool.finish(p);
        }
      });
    }
    std::vector<std::pair<std::int64_t, int>> written;
    for (std::int64_t p = 0; p < kPieces; ++p) {
      pool.write_from(p);
      for (Chunk* c = pool.next(p); c != nullptr; c = pool.next(p, c)) {
        written.emplace_back(c->piece, c->index);
      }
    }
    pool.end();
    for (auto& w : workers) w.join();
    EXPECT_EQ(no_chunk.load(), 0);
    std::vector<std::pair<std::int64_t, int>> expected;
    for (std::int64_t p = 0; p < kPieces; ++p) {
      for (int i = 0; i < p % 5; ++i) expected.emplace_back(p, i);
    }
    EXPECT_EQ(written, expected);
  }
}

TEST(PieceChunks, LastChunksGoOnlyToThePieceBeingWritten) {
  std::vector<Chunk> memory(Pool::kReserved + 1);
  Pool pool;
  pool.prepare(3, 2);
  for (Chunk& c : memory) pool.add(&c);
  pool.write_from(1);
  Chunk* ahead = pool.take(2);  // the one chunk beyond the reserved ones
  ASSERT_NE(ahead, nullptr);
  std::vector<Chunk*> writing;
  for (std::size_t i = 0; i < Pool::kReserved; ++i) writing.push_back(pool.take(1));
  for (Chunk* c : writing) EXPECT_NE(c, nullptr);
  // The piece ahead waits now, until the run ends.
  Chunk* waited = ahead;
  std::thread late([&] { waited = pool.take(2); });
  pool.hand_over(1, writing[0], true);
  ASSERT_EQ(pool.next(1), writing[0]);
  pool.end();
  late.join();
  EXPECT_EQ(waited, nullptr);
}

TEST(PieceChunks, EmptyChunksAndChunksAfterTheEndGoBackToThePool) {
  std::vector<Chunk> memory(Pool::kReserved + 1);
  Pool pool;
  pool.prepare(2, 1);
  for (Chunk& c : memory) pool.add(&c);
  // An empty chunk is not written, and its room is there again: every chunk can be taken.
  Chunk* empty = pool.take(0);
  pool.hand_over(0, empty, false);
  pool.finish(0);
  EXPECT_EQ(pool.next(0), nullptr);
  std::vector<Chunk*> all;
  for (std::size_t i = 0; i < memory.size(); ++i) all.push_back(pool.take(0));
  for (Chunk* c : all) EXPECT_NE(c, nullptr);
  // Once ended, nothing handed over reaches the writer, and nothing more is handed out.
  pool.end();
  for (Chunk* c : all) pool.hand_over(1, c, true);
  pool.finish(1);
  EXPECT_EQ(pool.next(1), nullptr);
  EXPECT_EQ(pool.take(1), nullptr);
}

}  // namespace
}  // namespace i2c::cores
