#pragma once
// The allocation counter: counts the heap blocks that the program's own code
// takes and gives back, and tells the user at the end how many were never
// given back. Linked into an executable, it replaces the global operator
// new/delete family, installs itself before any other module of the program
// allocates and reports after every other module has been finalised.
//
// Only blocks whose allocation is called from the program's own code (the
// executable's text) are counted. Blocks that the toolkit or the standard
// library take for themselves (their long-lived caches are given back after
// the program's modules have gone) are left out, so they cannot show up as
// leaks. Where the C++ runtime is linked into the executable (the command
// line), its code is the executable's text too, and so are its blocks: it
// must hold none to the end (see the command line's main). Every block
// carries a small header telling whether it was counted, so freeing an
// uncounted block never disturbs the count.

#include <cstddef>
#include <cstdint>
#include <string>

namespace pq {

// Counted allocations minus counted releases since installation, read on
// the main thread: whole once the other threads that counted have ended.
int32_t AllocationCount();

// The entries the counting ones forward to (the C library's allocator).
struct TMemoryManager {
    void* (*GetMem)(std::size_t size);
    int (*FreeMem)(void* block);
    void* (*ReallocMem)(void* block, std::size_t size);
};
extern const TMemoryManager SavedMemoryManager;

// The counting entries, for callers that manage raw blocks (zlib's working
// memory goes through them). They count while the counter is installed.
// CountingReallocMem keeps the count for a block resized in place or moved,
// adds one from no block and subtracts one to size 0 (the block is freed
// and no block returned).
void* CountingGetMem(std::size_t size);
int CountingFreeMem(void* block);
void* CountingReallocMem(void* block, std::size_t size);

// Decimal text of n without any formatting library: 0 gives "".
std::string CountToText(int32_t n);

// Receives the report: text and caption in code page 932. Called at most
// once, when the counter is removed with blocks still counted. It runs at
// the very end of the program, so it must not rely on other static objects.
using TLeakReporter = void (*)(const std::string& text, const std::string& caption);
// Returns the reporter in force before. Without one the text goes to
// standard error unconverted.
TLeakReporter SetLeakReporter(TLeakReporter reporter);

// Hands the report for count blocks to the reporter; nothing when count <= 0.
void ReportLeaks(int32_t count);

// Removal and report: stops counting and reports what is still counted.
// Runs by itself after every other static object has been destroyed; a
// program whose report needs more than that (a window toolkit that must
// still be running to show a box) calls it once everything of its own has
// been freed. Later calls do nothing.
void RemoveMemCheck();

// False where the counter is built without its operator new (sanitizer
// builds, whose runtime owns the allocator); then only the entries above count.
bool MemCheckCountsNew();

}  // namespace pq
