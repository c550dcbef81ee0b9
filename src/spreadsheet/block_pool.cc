#include "spreadsheet/block_pool.h"

#include <algorithm>
#include <mutex>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define WOLIST_POOL_BYPASS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define WOLIST_POOL_BYPASS 1
#endif
#endif

namespace wolist::xl {
namespace {

constexpr size_t kGrain = 16;
constexpr size_t kClasses = kPoolMaxBlock / kGrain;
// Each chunk is four huge pages: large enough that a big sheet takes few of
// them, small enough that a small workbook does not reserve much.
constexpr size_t kChunkBytes = 4 * kPoolChunkAlign;

struct FreeBlock {
  FreeBlock* next;
};

struct Chunk {
  char* start;
  size_t live;  // its blocks handed out and not yet freed
};

struct Pool {
  std::mutex mutex;
  FreeBlock* free[kClasses] = {};
  std::vector<Chunk> chunks;  // in address order
  char* current = nullptr;    // the chunk carved from, its unused rest [next, end)
  char* next = nullptr;
  char* end = nullptr;
  size_t live = 0;  // blocks handed out and not yet freed, over all chunks
  size_t last = 0;  // the chunk found last; the next block is mostly there too

  Chunk& ChunkOf(const void* block) {
    const char* p = static_cast<const char*>(block);
    if (last < chunks.size() && p >= chunks[last].start && p < chunks[last].start + kChunkBytes) return chunks[last];
    auto it = std::upper_bound(chunks.begin(), chunks.end(), p, [](const char* q, const Chunk& c) { return q < c.start; });
    last = static_cast<size_t>(it - 1 - chunks.begin());
    return chunks[last];
  }
};

// Never destroyed: blocks may still be freed while static objects go away.
Pool& ThePool() {
  static Pool* pool = new Pool;
  return *pool;
}

#ifndef WOLIST_POOL_BYPASS
size_t ClassOf(size_t bytes) { return bytes == 0 ? 0 : (bytes - 1) / kGrain; }

// Unmaps the chunks (but the one carved from) that hold no block in use.
// The free lists are dropped rather than filtered: walking them would touch
// every freed block of the workbooks just closed (a tenth of a large
// conversion's time). The freed blocks of chunks still in use are not
// handed out again; they go back with their chunk once its last block in
// use is freed.
void GiveBackFreeChunks(Pool& pool) {
  const auto unused = [&](const Chunk& c) { return c.live == 0 && c.start != pool.current; };
  if (std::none_of(pool.chunks.begin(), pool.chunks.end(), unused)) return;
  for (FreeBlock*& head : pool.free) head = nullptr;
  for (const Chunk& c : pool.chunks)
    if (unused(c)) UnmapPoolChunk(c.start, kChunkBytes);
  std::erase_if(pool.chunks, unused);
}
#endif

}  // namespace

void* PoolAllocate(size_t bytes) {
#ifdef WOLIST_POOL_BYPASS
  return ::operator new(bytes == 0 ? 1 : bytes);
#else
  if (bytes > kPoolMaxBlock) return ::operator new(bytes);
  const size_t cls = ClassOf(bytes);
  Pool& pool = ThePool();
  std::lock_guard<std::mutex> lock(pool.mutex);
  if (FreeBlock* b = pool.free[cls]) {
    pool.free[cls] = b->next;
    ++pool.ChunkOf(b).live;
    ++pool.live;
    return b;
  }
  const size_t size = (cls + 1) * kGrain;
  if (static_cast<size_t>(pool.end - pool.next) < size) {
    // The rest of the old chunk (less than one block) is given up.
    pool.chunks.reserve(pool.chunks.size() + 1);  // may throw; nothing changed yet
    char* chunk = static_cast<char*>(MapPoolChunk(kChunkBytes));
    if (!chunk) throw std::bad_alloc();
    const auto at = std::upper_bound(pool.chunks.begin(), pool.chunks.end(), chunk,
                                     [](const char* p, const Chunk& c) { return p < c.start; });
    pool.chunks.insert(at, Chunk{chunk, 0});
    pool.current = pool.next = chunk;
    pool.end = chunk + kChunkBytes;
  }
  void* block = pool.next;
  pool.next += size;
  ++pool.ChunkOf(block).live;
  ++pool.live;
  return block;
#endif
}

void PoolFree(void* block, size_t bytes) noexcept {
  if (!block) return;
#ifdef WOLIST_POOL_BYPASS
  ::operator delete(block);
#else
  if (bytes > kPoolMaxBlock) {
    ::operator delete(block);
    return;
  }
  Pool& pool = ThePool();
  std::lock_guard<std::mutex> lock(pool.mutex);
  --pool.ChunkOf(block).live;
  if (--pool.live == 0) {
    // Nothing in use: the chunk carved from is carved again from its start,
    // the others go back to the system (the one is kept, so that a lone
    // block allocated and freed in a loop does not map a chunk each time).
    for (FreeBlock*& head : pool.free) head = nullptr;
    pool.next = pool.current;
    GiveBackFreeChunks(pool);
    return;
  }
  FreeBlock* b = static_cast<FreeBlock*>(block);
  b->next = pool.free[ClassOf(bytes)];
  pool.free[ClassOf(bytes)] = b;
#endif
}

void PoolTrim() noexcept {
#ifndef WOLIST_POOL_BYPASS
  Pool& pool = ThePool();
  std::lock_guard<std::mutex> lock(pool.mutex);
  GiveBackFreeChunks(pool);
#endif
}

size_t PoolMappedBytes() {
#ifdef WOLIST_POOL_BYPASS
  return 0;
#else
  Pool& pool = ThePool();
  std::lock_guard<std::mutex> lock(pool.mutex);
  return pool.chunks.size() * kChunkBytes;
#endif
}

size_t PoolLiveBlocks() {
  Pool& pool = ThePool();
  std::lock_guard<std::mutex> lock(pool.mutex);
  return pool.live;
}

}  // namespace wolist::xl
