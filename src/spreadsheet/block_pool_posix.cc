// The pool's chunks on Linux: anonymous mappings aligned to the huge page
// size and advised onto transparent huge pages (MADV_HUGEPAGE), so that the
// kernel fills them 2 MiB at a time instead of a page fault per 4 KiB.
#include <sys/mman.h>

#include <cstdint>

#include "spreadsheet/block_pool.h"

namespace wolist::xl {

void* MapPoolChunk(size_t bytes) {
  // Map one alignment more than asked, then cut the ends to align.
  const size_t span = bytes + kPoolChunkAlign;
  void* raw = ::mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  const uintptr_t start = reinterpret_cast<uintptr_t>(raw);
  const uintptr_t aligned = (start + kPoolChunkAlign - 1) & ~(uintptr_t{kPoolChunkAlign} - 1);
  if (aligned > start) ::munmap(raw, aligned - start);
  const uintptr_t tail = aligned + bytes, end = start + span;
  if (end > tail) ::munmap(reinterpret_cast<void*>(tail), end - tail);
#ifdef MADV_HUGEPAGE
  ::madvise(reinterpret_cast<void*>(aligned), bytes, MADV_HUGEPAGE);  // a hint: refused is fine
#endif
  return reinterpret_cast<void*>(aligned);
}

void UnmapPoolChunk(void* chunk, size_t bytes) noexcept { ::munmap(chunk, bytes); }

}  // namespace wolist::xl
