#include "spreadsheet/block_pool.h"

#include <mutex>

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
#ifndef WOLIST_POOL_BYPASS
// Each chunk is four huge pages: large enough that a big sheet takes few of
// them, small enough that a small workbook does not reserve much.
constexpr size_t kChunkBytes = 4 * kPoolChunkAlign;
#endif

struct FreeBlock {
  FreeBlock* next;
};

struct Pool {
  std::mutex mutex;
  FreeBlock* free[kClasses] = {};
  char* next = nullptr;  // the unused rest of the newest chunk
  char* end = nullptr;
  size_t mapped = 0;
};

// Never destroyed: blocks may still be freed while static objects go away.
Pool& ThePool() {
  static Pool* pool = new Pool;
  return *pool;
}

#ifndef WOLIST_POOL_BYPASS
size_t ClassOf(size_t bytes) { return bytes == 0 ? 0 : (bytes - 1) / kGrain; }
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
    return b;
  }
  const size_t size = (cls + 1) * kGrain;
  if (static_cast<size_t>(pool.end - pool.next) < size) {
    // The rest of the old chunk (less than one block) is given up.
    char* chunk = static_cast<char*>(MapPoolChunk(kChunkBytes));
    if (!chunk) throw std::bad_alloc();
    pool.next = chunk;
    pool.end = chunk + kChunkBytes;
    pool.mapped += kChunkBytes;
  }
  void* block = pool.next;
  pool.next += size;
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
  FreeBlock* b = static_cast<FreeBlock*>(block);
  b->next = pool.free[ClassOf(bytes)];
  pool.free[ClassOf(bytes)] = b;
#endif
}

size_t PoolMappedBytes() {
  Pool& pool = ThePool();
  std::lock_guard<std::mutex> lock(pool.mutex);
  return pool.mapped;
}

}  // namespace wolist::xl
