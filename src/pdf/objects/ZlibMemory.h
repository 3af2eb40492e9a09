#pragma once
// zlib's working memory is taken through this pair rather than zlib's own
// defaults, so that whoever counts the program's heap blocks can see it too.

#include <cstddef>

namespace pq {

// The allocator the pair forwards to; malloc and free unless replaced.
struct TZlibAllocator {
    void* (*Allocate)(std::size_t size);
    void (*Free)(void* block);
};

// Installs another allocator and returns the one in force before. Only
// swap it while no inflater is alive: blocks must go back where they came from.
TZlibAllocator SetZlibAllocator(TZlibAllocator allocator);

// The z_stream callbacks (zalloc, zfree).
void* ZlibAlloc(void* opaque, unsigned items, unsigned size);
void ZlibFree(void* opaque, void* address);

}  // namespace pq
