// The pool's chunks on Windows: committed VirtualAlloc regions, which the
// system aligns to 64 KiB and zero-fills on first touch; released whole.
#include <windows.h>

#include "spreadsheet/block_pool.h"

namespace wolist::xl {

void* MapPoolChunk(size_t bytes) { return ::VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE); }
void UnmapPoolChunk(void* chunk, size_t) noexcept { ::VirtualFree(chunk, 0, MEM_RELEASE); }

}  // namespace wolist::xl
