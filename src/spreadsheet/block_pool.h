// Memory for the many small blocks of the in-memory workbooks: the cells of
// a row and the texts of values.
//
// The pool carves blocks from large chunks that it maps from the system once
// (on Linux advised onto transparent huge pages, so that a sheet of a million
// cells touches a few dozen pages instead of thousands) and keeps freed
// blocks in a free list per size class (multiples of 16 bytes up to
// kPoolMaxBlock) while any block is in use. When the last block in use is
// freed (every workbook closed, as at the end of each command), the chunks
// go back to the system but one, whose blocks are handed out again in
// address order from its start: each command starts from fresh memory in
// the order it asks for it, instead of from free lists scattered over the
// chunks by earlier commands, and nothing of a closed workbook stays
// resident. PoolTrim gives back the chunks left without a block in use
// while others are (a workbook's cells freed while another is open). The system's heap never sees these millions of small blocks, so
// it cannot fragment under them. Larger blocks come from operator new.
// Thread-safe. Builds with AddressSanitizer serve every block from operator
// new, so that the sanitizer sees each one.
#pragma once

#include <cstddef>
#include <new>

namespace wolist::xl {

constexpr size_t kPoolMaxBlock = 2048;

// A block of at least `bytes` bytes, aligned to 16; throws std::bad_alloc.
void* PoolAllocate(size_t bytes);
// Returns a block of PoolAllocate(bytes) (the same `bytes`).
void PoolFree(void* block, size_t bytes) noexcept;
// Unmaps the chunks none of whose blocks is in use (all but the one being
// carved); their free blocks leave the free lists.
void PoolTrim() noexcept;

// Bytes of the chunks mapped now, and the blocks in use (for benchmarks and
// tests).
size_t PoolMappedBytes();
size_t PoolLiveBlocks();

// A standard allocator over the pool, for the containers of the engine.
template <class T>
struct PoolAllocator {
  using value_type = T;
  PoolAllocator() noexcept = default;
  template <class U>
  PoolAllocator(const PoolAllocator<U>&) noexcept {}
  T* allocate(size_t n) {
    if (n > static_cast<size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
    return static_cast<T*>(PoolAllocate(n * sizeof(T)));
  }
  void deallocate(T* p, size_t n) noexcept { PoolFree(p, n * sizeof(T)); }
  template <class U>
  bool operator==(const PoolAllocator<U>&) const noexcept {
    return true;
  }
};

// Maps `bytes` (a multiple of kPoolChunkAlign) of zeroed read-write memory,
// aligned to kPoolChunkAlign on huge pages on Linux, to the allocation
// granularity (64 KiB) on Windows; nullptr when the system refuses. Defined
// per system in block_pool_*.cc.
constexpr size_t kPoolChunkAlign = size_t{2} << 20;
void* MapPoolChunk(size_t bytes);
// Gives back a chunk of MapPoolChunk(bytes) (the same `bytes`).
void UnmapPoolChunk(void* chunk, size_t bytes) noexcept;

}  // namespace wolist::xl
