#include "MemCheck.h"

#include <execinfo.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <new>

#include "objects/ZlibMemory.h"
#include "syntax/Texts.h"

// A sanitizer's runtime owns the allocator and checks every new against its
// delete; a second operator new in front of it would hide what it reports.
#if !defined(PQ_COUNTING_NEW)
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define PQ_COUNTING_NEW 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define PQ_COUNTING_NEW 0
#endif
#endif
#endif
#if !defined(PQ_COUNTING_NEW)
#define PQ_COUNTING_NEW 1
#endif
// A debug build keeps where every counted block was taken (see Trace).
#if !defined(PQ_MEMCHECK_TRACE)
#define PQ_MEMCHECK_TRACE 0
#endif

// Placed by the linker around the executable's code (and the read-only
// headers before it): whatever returns into this range is the program's own.
extern "C" const char __executable_start[];
extern "C" const char etext[];

namespace pq {

namespace {

// The count of the main thread, which alone changes it, by a plain addition:
// a locked one on every block took the main thread of a batch a tenth
// longer over its share of the files. A cache line of its own, since the
// other threads read the text range below on every block of theirs.
alignas(64) std::atomic<int32_t> gMainCount{0};
// What the other threads hand on when they end, and what their last
// destructors give back after.
alignas(64) std::atomic<int32_t> gOtherCount{0};

int FreeWithResult(void* block) {
    std::free(block);
    return 0;
}

}  // namespace

const TMemoryManager SavedMemoryManager{&std::malloc, &FreeWithResult, &std::realloc};

namespace {

// Every block starts with a header; the caller's pointer lies right after
// it, so the malloc alignment (16) is kept. The mark comes first.
constexpr uint64_t kCounted = 0x6465746E756F4301ULL;
constexpr uint64_t kNotCounted = 0x6465746E756F4300ULL;

#if PQ_MEMCHECK_TRACE
// A build that traces keeps every counted block in a list with the calls
// that took it, so that the report can say where each block came from.
constexpr int kTracedFrames = 8;
struct THeader {
    uint64_t Mark;
    THeader* Prev;
    THeader* Next;
    std::size_t Size;
    void* Frames[kTracedFrames];
};
constexpr std::size_t kHeaderSize = sizeof(THeader);
static_assert(kHeaderSize % 16 == 0);
#else
constexpr std::size_t kHeaderSize = 16;
#endif

uint64_t& MarkOf(void* block) { return *reinterpret_cast<uint64_t*>(static_cast<unsigned char*>(block) - kHeaderSize); }

#if PQ_MEMCHECK_TRACE
THeader gTraced{0, &gTraced, &gTraced, 0, {}};
std::atomic_flag gTraceLock = ATOMIC_FLAG_INIT;

struct TTraceLock {
    TTraceLock() {
        while (gTraceLock.test_and_set(std::memory_order_acquire)) {
        }
    }
    ~TTraceLock() { gTraceLock.clear(std::memory_order_release); }
};

THeader* HeaderOf(void* block) { return reinterpret_cast<THeader*>(static_cast<unsigned char*>(block) - kHeaderSize); }

// backtrace() takes no block through operator new (its first call loads the
// unwinder with malloc), so it may run inside an allocation.
void Trace(void* block, std::size_t size) {
    THeader* h = HeaderOf(block);
    h->Size = size;
    const int n = ::backtrace(h->Frames, kTracedFrames);
    for (int i = n; i < kTracedFrames; ++i) h->Frames[i] = nullptr;
    const TTraceLock lock;
    h->Prev = &gTraced;
    h->Next = gTraced.Next;
    gTraced.Next->Prev = h;
    gTraced.Next = h;
}

void Untrace(void* block) {
    THeader* h = HeaderOf(block);
    const TTraceLock lock;
    h->Prev->Next = h->Next;
    h->Next->Prev = h->Prev;
}

// Each block still counted, with its calls, to standard error: what
// addr2line or gdb need to name the place (the text is not localised).
void WriteTracedBlocks() {
    const TTraceLock lock;
    for (THeader* h = gTraced.Next; h != &gTraced; h = h->Next) {
        const std::string line = "block of " + CountToText(static_cast<int32_t>(h->Size)) + " bytes, taken at:\n";
        [[maybe_unused]] auto written = ::write(STDERR_FILENO, line.data(), line.size());
        int frames = 0;
        while (frames < kTracedFrames && h->Frames[frames] != nullptr) ++frames;
        ::backtrace_symbols_fd(h->Frames, frames, STDERR_FILENO);
    }
}
#else
void Trace(void*, std::size_t) {}
void Untrace(void*) {}
void WriteTracedBlocks() {}
#endif

// The counted text range; size 0 while the counter is not installed, so the
// one comparison of an allocation also answers "is it installed".
// Read on every block by every thread and written once, they share a line
// with nothing that changes.
struct alignas(64) TInstallation {
    std::atomic<std::uintptr_t> TextStart{0};
    std::atomic<std::uintptr_t> TextSize{0};
    std::atomic<bool> Installed{false};
};
TInstallation gInstallation;

void DefaultReporter(const std::string& text, const std::string&) {
    const std::string line = text + "\n";
    [[maybe_unused]] auto written = ::write(STDERR_FILENO, line.data(), line.size());
}

std::atomic<TLeakReporter> gReporter{&DefaultReporter};

// The thread that installed the counter, the program's main thread, which
// keeps its own count; readers of the count read it there.
thread_local bool tMainThread = false;
// Any other thread counts on its own and adds its count to the others' when
// it ends, before it can be joined: one count that the threads of a batch
// changed at once, on every block, was a cache line they all fought over,
// and four threads listed small files slower than one.
thread_local int32_t tThreadDelta = 0;
thread_local bool tThreadEnded = false;
thread_local bool tThreadFolds = false;
struct TThreadFold {
    ~TThreadFold() {
        gOtherCount.fetch_add(tThreadDelta, std::memory_order_relaxed);
        tThreadDelta = 0;
        // What the thread's last destructors give back counts at once.
        tThreadEnded = true;
    }
};
thread_local TThreadFold tThreadFold;

inline void ChangeCount(int32_t delta) {
    if (tMainThread) {
        gMainCount.store(gMainCount.load(std::memory_order_relaxed) + delta, std::memory_order_relaxed);
    } else if (tThreadEnded) {
        gOtherCount.fetch_add(delta, std::memory_order_relaxed);
    } else {
        if (!tThreadFolds) {
            tThreadFolds = true;
            // Built on first use, which registers its destructor.
            static_cast<void>(&tThreadFold);
        }
        tThreadDelta += delta;
    }
}

[[maybe_unused]] inline bool CountsCaller(const void* returnAddress) {
    return reinterpret_cast<std::uintptr_t>(returnAddress) - gInstallation.TextStart.load(std::memory_order_relaxed) <
           gInstallation.TextSize.load(std::memory_order_relaxed);
}

void* TakeBlock(std::size_t size, bool counted) {
    if (size > std::numeric_limits<std::size_t>::max() - kHeaderSize) return nullptr;
    void* base = SavedMemoryManager.GetMem(size + kHeaderSize);
    if (base == nullptr) return nullptr;
    void* block = static_cast<unsigned char*>(base) + kHeaderSize;
    MarkOf(block) = counted ? kCounted : kNotCounted;
    if (counted) {
        Trace(block, size);
        ChangeCount(1);
    }
    return block;
}

int GiveBackBlock(void* block) {
    if (MarkOf(block) == kCounted) {
        Untrace(block);
        ChangeCount(-1);
    }
    return SavedMemoryManager.FreeMem(static_cast<unsigned char*>(block) - kHeaderSize);
}

// zlib's pair of entries, counted whoever calls inflate.
void* ZlibGetMem(std::size_t size) { return CountingGetMem(size); }
void ZlibFreeMem(void* block) { CountingFreeMem(block); }

void Install() {
    tMainThread = true;
    const auto start = reinterpret_cast<std::uintptr_t>(__executable_start);
    gInstallation.TextStart.store(start);
    gInstallation.Installed.store(true);
    SetZlibAllocator({&ZlibGetMem, &ZlibFreeMem});
#if PQ_COUNTING_NEW
    gInstallation.TextSize.store(reinterpret_cast<std::uintptr_t>(etext) - start);
#endif
}

// First among the program's static objects to be built, so last to be
// destroyed: it counts from before any other module allocates until after
// every other module has been finalised.
struct TMemCheckModule {
    TMemCheckModule() { Install(); }
    ~TMemCheckModule() { RemoveMemCheck(); }
};
__attribute__((init_priority(101))) TMemCheckModule gMemCheckModule;

}  // namespace

void* CountingGetMem(std::size_t size) {
    return TakeBlock(size, gInstallation.Installed.load(std::memory_order_relaxed));
}

int CountingFreeMem(void* block) { return block == nullptr ? 0 : GiveBackBlock(block); }

void* CountingReallocMem(void* block, std::size_t size) {
    if (block == nullptr) return size == 0 ? nullptr : CountingGetMem(size);
    if (size == 0) {
        CountingFreeMem(block);
        return nullptr;
    }
    if (size > std::numeric_limits<std::size_t>::max() - kHeaderSize) return nullptr;
    // The header travels with the block, in place or moved, so its count is
    // kept either way. On failure the old block stays held, and counted.
    const bool counted = MarkOf(block) == kCounted;
    if (counted) Untrace(block);
    void* base = SavedMemoryManager.ReallocMem(static_cast<unsigned char*>(block) - kHeaderSize, size + kHeaderSize);
    void* moved = base == nullptr ? nullptr : static_cast<unsigned char*>(base) + kHeaderSize;
    if (counted) Trace(moved != nullptr ? moved : block, size);
    return moved;
}

int32_t AllocationCount() { return gMainCount.load() + gOtherCount.load(); }

std::string CountToText(int32_t n) {
    static constexpr char kDigits[] = "0123456789";
    std::string text;
    int64_t rest = n < 0 ? -static_cast<int64_t>(n) : n;
    while (rest != 0) {
        text.insert(text.begin(), kDigits[rest % 10]);
        rest /= 10;
    }
    if (n < 0) text.insert(text.begin(), '-');
    return text;
}

TLeakReporter SetLeakReporter(TLeakReporter reporter) {
    return gReporter.exchange(reporter != nullptr ? reporter : &DefaultReporter);
}

void ReportLeaks(int32_t count) {
    if (count <= 0) return;
    gReporter.load()(CountToText(count) + kMsgMemoryLeak, kCaptionMemoryLeak);
}

void RemoveMemCheck() {
    if (!gInstallation.Installed.exchange(false)) return;
    gInstallation.TextSize.store(0);
    // zlib keeps the counting pair: blocks it still holds go back to the
    // allocator they came from, and from now on nothing is counted.
    if (AllocationCount() > 0) WriteTracedBlocks();
    ReportLeaks(AllocationCount());
}

bool MemCheckCountsNew() { return PQ_COUNTING_NEW != 0; }

}  // namespace pq

#if PQ_COUNTING_NEW

// --- The global allocation functions ----------------------------------------
// All of them come here, so a block taken by one variant and given back by
// another (sized, array) still finds its header.

namespace {

using pq::CountsCaller;
using pq::GiveBackBlock;
using pq::TakeBlock;
using pq::Trace;
using pq::Untrace;

void* NewBlock(std::size_t size, const void* caller) {
    for (;;) {
        if (void* block = TakeBlock(size, CountsCaller(caller))) return block;
        std::new_handler handler = std::get_new_handler();
        if (handler == nullptr) throw std::bad_alloc();
        handler();
    }
}

void* NewBlockNoThrow(std::size_t size, const void* caller) noexcept {
    try {
        return NewBlock(size, caller);
    } catch (...) {
        return nullptr;
    }
}

// Over-aligned blocks: the header sits right before the caller's pointer,
// which lies one alignment step into the block.
std::size_t AlignedOffset(std::align_val_t alignment) {
    const auto a = static_cast<std::size_t>(alignment);
    return a < pq::kHeaderSize ? pq::kHeaderSize : a;
}

void* NewAligned(std::size_t size, std::align_val_t alignment, const void* caller) {
    const std::size_t offset = AlignedOffset(alignment);
    for (;;) {
        if (size <= std::numeric_limits<std::size_t>::max() - 2 * offset) {
            // aligned_alloc wants a size that is a multiple of the alignment.
            const std::size_t total = (size + offset + offset - 1) / offset * offset;
            if (void* base = std::aligned_alloc(offset, total)) {
                void* block = static_cast<unsigned char*>(base) + offset;
                const bool counted = CountsCaller(caller);
                pq::MarkOf(block) = counted ? pq::kCounted : pq::kNotCounted;
                if (counted) {
                    pq::Trace(block, size);
                    pq::ChangeCount(1);
                }
                return block;
            }
        }
        std::new_handler handler = std::get_new_handler();
        if (handler == nullptr) throw std::bad_alloc();
        handler();
    }
}

void* NewAlignedNoThrow(std::size_t size, std::align_val_t alignment, const void* caller) noexcept {
    try {
        return NewAligned(size, alignment, caller);
    } catch (...) {
        return nullptr;
    }
}

void DeleteBlock(void* block) noexcept {
    if (block != nullptr) GiveBackBlock(block);
}

void DeleteAligned(void* block, std::align_val_t alignment) noexcept {
    if (block == nullptr) return;
    if (pq::MarkOf(block) == pq::kCounted) {
        pq::Untrace(block);
        pq::ChangeCount(-1);
    }
    std::free(static_cast<unsigned char*>(block) - AlignedOffset(alignment));
}

}  // namespace

#define PQ_CALLER __builtin_return_address(0)

void* operator new(std::size_t size) { return NewBlock(size, PQ_CALLER); }
void* operator new[](std::size_t size) { return NewBlock(size, PQ_CALLER); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return NewBlockNoThrow(size, PQ_CALLER); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return NewBlockNoThrow(size, PQ_CALLER); }
void* operator new(std::size_t size, std::align_val_t a) { return NewAligned(size, a, PQ_CALLER); }
void* operator new[](std::size_t size, std::align_val_t a) { return NewAligned(size, a, PQ_CALLER); }
void* operator new(std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
    return NewAlignedNoThrow(size, a, PQ_CALLER);
}
void* operator new[](std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
    return NewAlignedNoThrow(size, a, PQ_CALLER);
}

void operator delete(void* block) noexcept { DeleteBlock(block); }
void operator delete[](void* block) noexcept { DeleteBlock(block); }
void operator delete(void* block, std::size_t) noexcept { DeleteBlock(block); }
void operator delete[](void* block, std::size_t) noexcept { DeleteBlock(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { DeleteBlock(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { DeleteBlock(block); }
void operator delete(void* block, std::align_val_t a) noexcept { DeleteAligned(block, a); }
void operator delete[](void* block, std::align_val_t a) noexcept { DeleteAligned(block, a); }
void operator delete(void* block, std::size_t, std::align_val_t a) noexcept { DeleteAligned(block, a); }
void operator delete[](void* block, std::size_t, std::align_val_t a) noexcept { DeleteAligned(block, a); }
void operator delete(void* block, std::align_val_t a, const std::nothrow_t&) noexcept { DeleteAligned(block, a); }
void operator delete[](void* block, std::align_val_t a, const std::nothrow_t&) noexcept { DeleteAligned(block, a); }

#endif
