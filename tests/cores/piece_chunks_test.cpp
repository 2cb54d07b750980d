// The pool of output chunks: every chunk reaches the writer in the order of the pieces, whatever
// order the workers make them in, with a pool that runs low; the last chunks go only to the piece
// being written; chunks with nothing in them, and any once the run has ended, go back to the pool.
// Written by the workers, every chunk is written once, at the place the pieces before it leave
// it, as soon as that is known; the run ends at a piece that stops it or at a failed write.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "cores/piece_chunks.h"

namespace i2c::cores {
namespace {

struct Chunk {
  std::int64_t piece = -1;
  int index = -1;
  std::uint64_t size = 0;  // of its bytes in the one output, when the workers write
  Chunk* next = nullptr;
};

using Pool = PieceChunks<Chunk>;

// Where the next bytes go in an output with places.
struct Offset {
  std::uint64_t at = 0;
  void pass(const Chunk& c) { at += c.size; }
  void reach(const Offset& o) { at = std::max(at, o.at); }
};
using PlacedPool = PieceChunks<Chunk, Offset>;

// The writes of a run whose workers write: each chunk's piece, index and place, in the order of
// the writes. `fail_at` names a chunk whose write fails.
struct Written {
  using Write = std::tuple<std::int64_t, int, std::uint64_t>;
  std::mutex mutex;
  std::vector<Write> writes;
  std::pair<std::int64_t, int> fail_at{-1, -1};
  int ends = 0;  // times the pool said the run ended

  auto write() {
    return [this](Chunk* first, Offset& at) {
      std::lock_guard lock(mutex);
      for (const Chunk* c = first; c != nullptr; c = c->next) {
        if (std::pair(c->piece, c->index) == fail_at) return false;
        writes.emplace_back(c->piece, c->index, at.at);
        at.at += c->size;
      }
      return true;
    };
  }
  std::size_t count() {
    std::lock_guard lock(mutex);
    return writes.size();
  }
};

// Fills a chunk the pool gave for `piece`.
Chunk* fill(Chunk* c, std::int64_t piece, int index, std::uint64_t size) {
  c->piece = piece;
  c->index = index;
  c->size = size;
  return c;
}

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

TEST(PieceChunks, WorkersWriteEveryChunkOnceAtItsPlace) {
  constexpr std::int64_t kPieces = 24;
  constexpr unsigned kWorkers = 4;
  // Piece p makes p % 5 chunks (none at all for some) of sizes that differ.
  const auto chunks_of = [](std::int64_t p) { return static_cast<int>(p % 5); };
  const auto size_of = [](std::int64_t p, int i) {
    return static_cast<std::uint64_t>((p * 7 + i) % 13 + 1);
  };
  for (const auto placing : {PlacedPool::Placing::AfterWriting, PlacedPool::Placing::WhenKnown}) {
    for (const std::size_t chunks :
         {PlacedPool::kReserved + 1, PlacedPool::kReserved + 2 * kWorkers, std::size_t{40}}) {
      SCOPED_TRACE(testing::Message()
                   << "placing " << static_cast<int>(placing) << ", " << chunks << " chunks");
      std::vector<Chunk> memory(chunks);
      PlacedPool pool;
      pool.prepare(kPieces, kWorkers);
      for (Chunk& c : memory) pool.add(&c);
      Written written;
      pool.start(placing, Offset{100}, [&written] { ++written.ends; });
      // Worker w makes the pieces w, w + 4, ..., and says so when it gets no chunk: an ASSERT on
      // its own thread would leave the others waiting for ever.
      std::atomic<int> no_chunk{0};
      std::vector<std::thread> workers;
      for (unsigned w = 0; w < kWorkers; ++w) {
        workers.emplace_back([&, w] {
          pool.work(
              [&] {
                for (std::int64_t p = w; p < kPieces; p += kWorkers) {
                  Chunk* c = nullptr;
                  for (int i = 0; i < chunks_of(p); ++i) {
                    c = pool.take(p, c, written.write());
                    if (c == nullptr) {
                      ++no_chunk;
                      break;
                    }
                    fill(c, p, i, size_of(p, i));
                  }
                  if (c != nullptr) pool.hand_over(p, c, true);
                  pool.finish(p, p + 1 < kPieces ? p + 1 : -1, false, written.write());
                }
              },
              written.write());
        });
      }
      for (auto& w : workers) w.join();
      EXPECT_EQ(no_chunk.load(), 0);
      std::vector<Written::Write> expected;
      std::uint64_t at = 100;
      for (std::int64_t p = 0; p < kPieces; ++p) {
        for (int i = 0; i < chunks_of(p); ++i) {
          expected.emplace_back(p, i, at);
          at += size_of(p, i);
        }
      }
      std::vector<Written::Write> writes = written.writes;
      // Outputs that take bytes only in order get them in order; with places, in any order.
      if (placing == PlacedPool::Placing::WhenKnown) std::sort(writes.begin(), writes.end());
      EXPECT_EQ(writes, expected);
      const auto went = pool.outcome();
      EXPECT_EQ(went.end.at, at);
      EXPECT_TRUE(went.ended);
      EXPECT_EQ(written.ends, 1);
      EXPECT_FALSE(went.stopped);
      EXPECT_FALSE(went.failed);
    }
  }
}

TEST(PieceChunks, PlacedPieceWritesWhatItKeptAsItGoesAndPlacesThePieceAfterIt) {
  for (const auto placing : {PlacedPool::Placing::AfterWriting, PlacedPool::Placing::WhenKnown}) {
    SCOPED_TRACE(static_cast<int>(placing));
    // Room for one piece with no place beside the reserved chunks, and one more.
    std::vector<Chunk> memory(PlacedPool::kReserved + 2);
    PlacedPool pool;
    pool.prepare(3, 1);
    for (Chunk& c : memory) pool.add(&c);
    Written written;
    pool.start(placing, Offset{}, [&written] { ++written.ends; });
    // Piece 1 has no place yet: what it hands over is kept, its end writes nothing.
    Chunk* ahead = pool.take(1, nullptr, written.write());
    ASSERT_NE(ahead, nullptr);
    pool.hand_over(1, fill(ahead, 1, 0, 5), true);
    pool.finish(1, 2, false, written.write());
    EXPECT_EQ(written.count(), 0u);
    // Piece 0 is placed: each chunk it hands over for another is written at once, and it goes
    // on with the same room, more chunks than the pool has.
    Chunk* c = pool.take(0, nullptr, written.write());
    ASSERT_NE(c, nullptr);
    for (int i = 0; i < 2 * static_cast<int>(memory.size()); ++i) {
      fill(c, 0, i, 10);
      c = pool.take(0, c, written.write());
      ASSERT_NE(c, nullptr);
      ASSERT_EQ(written.count(), static_cast<std::size_t>(i + 1)) << "kept, not written";
    }
    // Its end writes its last chunk, and places piece 1, finished, at the place it leaves.
    const auto chunks_of_0 = static_cast<int>(2 * memory.size());
    pool.hand_over(0, fill(c, 0, chunks_of_0, 3), true);
    pool.finish(0, 1, false, written.write());
    std::vector<Written::Write> expected;
    for (int i = 0; i <= chunks_of_0; ++i) expected.emplace_back(0, i, 10 * i);
    const auto bytes_of_0 = static_cast<std::uint64_t>(10 * chunks_of_0 + 3);
    const std::vector<Written::Write> with_1{{1, 0, bytes_of_0}};
    // Piece 1 is written after piece 0 by the same worker, for outputs in order; with places, it
    // is handed on, and written by the next worker that needs a chunk, before anything else.
    if (placing == PlacedPool::Placing::AfterWriting) expected.push_back(with_1[0]);
    EXPECT_EQ(written.writes, expected);
    c = pool.take(2, nullptr, written.write());
    ASSERT_NE(c, nullptr);
    if (placing == PlacedPool::Placing::WhenKnown) expected.push_back(with_1[0]);
    EXPECT_EQ(written.writes, expected);
    EXPECT_EQ(written.ends, 0);
    // Piece 2, placed after piece 1, ends the run: the capture's end.
    pool.hand_over(2, c, false);
    pool.finish(2, -1, false, written.write());
    EXPECT_EQ(written.ends, 1);
    EXPECT_TRUE(pool.outcome().ended);
    EXPECT_EQ(pool.outcome().end.at, bytes_of_0 + 5);
  }
}

TEST(PieceChunks, RunEndsAtAPieceThatStopsItOrAtAWriteThatFails) {
  for (const auto placing : {PlacedPool::Placing::AfterWriting, PlacedPool::Placing::WhenKnown}) {
    for (const bool stops : {true, false}) {
      SCOPED_TRACE(testing::Message() << "placing " << static_cast<int>(placing) << ", "
                                      << (stops ? "stops" : "fails"));
      std::vector<Chunk> memory(PlacedPool::kReserved + 3);
      PlacedPool pool;
      pool.prepare(4, 1);
      for (Chunk& c : memory) pool.add(&c);
      Written written;
      if (!stops) written.fail_at = {1, 1};
      pool.start(placing, Offset{}, [&written] { ++written.ends; });
      // Pieces 2, 1 and 0 finish in that order, of one, two and one chunk.
      const auto make = [&](std::int64_t p, int count) {
        for (int i = 0; i < count; ++i) {
          Chunk* c = pool.take(p, nullptr, written.write());
          ASSERT_NE(c, nullptr);
          pool.hand_over(p, fill(c, p, i, 4), true);
        }
        pool.finish(p, p + 1, stops && p == 1, written.write());
      };
      make(2, 1);
      make(1, 2);
      make(0, 1);
      // Piece 1 is written as far as the run goes, by piece 0's end or, handed on, by the next
      // worker that asks for a chunk, which gets none: whole when it stops the run, up to the
      // chunk whose write fails otherwise. Nothing after it is.
      EXPECT_EQ(pool.take(3, nullptr, written.write()), nullptr);
      std::vector<Written::Write> expected{{0, 0, 0}, {1, 0, 4}};
      if (stops) expected.emplace_back(1, 1, 8);
      EXPECT_EQ(written.writes, expected);
      EXPECT_EQ(written.ends, 1);
      const auto went = pool.outcome();
      EXPECT_TRUE(went.ended);
      EXPECT_EQ(went.stopped, stops);
      EXPECT_EQ(went.failed, !stops);
      EXPECT_EQ(went.end.at, stops ? 12u : 8u);
    }
  }
}

}  // namespace
}  // namespace i2c::cores
