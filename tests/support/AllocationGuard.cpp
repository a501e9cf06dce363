/*
 * Counts heap allocations per thread by replacing the global operator new and delete and, where
 * VELMORA_COUNT_IN_MALLOC is set, malloc and its relatives, which forward to the C library's own
 * entry points. The count rises only while the calling thread's counting flag is on;
 * ScopedAllocationCounter turns it on, records where the count started and restores the earlier
 * flag when it ends.
 */
#include "AllocationGuard.h"

#include <cerrno>
#include <cstdlib>
#include <new>

#ifdef _WIN32
 #include <malloc.h>
#endif

namespace
{
// Thread-local, so allocations on other threads never reach a counter.
thread_local bool counting = false;
thread_local std::size_t allocations = 0;

inline void countOne() noexcept
{
    if (counting)
        ++allocations;
}
} // namespace

#if VELMORA_COUNT_IN_MALLOC
extern "C"
{
void* __libc_malloc (std::size_t);
void* __libc_calloc (std::size_t, std::size_t);
void* __libc_realloc (void*, std::size_t);
void* __libc_memalign (std::size_t, std::size_t);
void __libc_free (void*);

// Each replacement counts before forwarding; free is not counted, and realloc counts every call,
// including one that shrinks a block.
void* malloc (std::size_t size)
{
    countOne();
    return __libc_malloc (size);
}

void* calloc (std::size_t count, std::size_t size)
{
    countOne();
    return __libc_calloc (count, size);
}

void* realloc (void* p, std::size_t size)
{
    countOne();
    return __libc_realloc (p, size);
}

void* memalign (std::size_t alignment, std::size_t size)
{
    countOne();
    return __libc_memalign (alignment, size);
}

void* aligned_alloc (std::size_t alignment, std::size_t size)
{
    countOne();
    // aligned_alloc goes to the same memalign entry point as memalign.
    return __libc_memalign (alignment, size);
}

int posix_memalign (void** result, std::size_t alignment, std::size_t size)
{
    countOne();
    void* p = __libc_memalign (alignment, size);
    // On failure *result is left unwritten and ENOMEM returned.
    if (p == nullptr)
        return ENOMEM;
    *result = p;
    return 0;
}

void free (void* p)
{
    __libc_free (p);
}
}
#endif

namespace
{
void* allocate (std::size_t size)
{
    // When malloc already counts, counting here as well would count each new twice.
    if (! VELMORA_COUNT_IN_MALLOC)
        countOne();
    // A zero-byte request asks for one byte, so new still returns a distinct non-null pointer.
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* allocateAligned (std::size_t size, std::align_val_t alignment)
{
    if (! VELMORA_COUNT_IN_MALLOC)
        countOne();
    const auto align = static_cast<std::size_t> (alignment);
    // Rounds up to a multiple of the alignment, as std::aligned_alloc requires: 10 bytes at
    // alignment 64 becomes 64; zero stays zero and is replaced by one alignment below.
    size = (size + align - 1) / align * align;
   #ifdef _WIN32
    if (void* p = _aligned_malloc (size == 0 ? align : size, align))
   #else
    if (void* p = std::aligned_alloc (align, size == 0 ? align : size))
   #endif
        return p;
    throw std::bad_alloc();
}

// Memory from _aligned_malloc must go back through _aligned_free on Windows, so every aligned
// delete comes here rather than to std::free.
void freeAligned (void* p) noexcept
{
   #ifdef _WIN32
    _aligned_free (p);
   #else
    std::free (p);
   #endif
}
} // namespace

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
// The nothrow forms reuse allocate and turn its bad_alloc into a null result.
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate (size); } catch (...) { return nullptr; }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate (size); } catch (...) { return nullptr; }
}
void* operator new (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }

void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { freeAligned (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { freeAligned (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { freeAligned (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { freeAligned (p); }

namespace velmora::test
{

// Saving the running total and the previous flag lets nested counters each measure from their own
// start, and an outer one keeps counting after an inner one ends.
ScopedAllocationCounter::ScopedAllocationCounter()
    : startCount (allocations), wasCounting (counting)
{
    counting = true;
}

ScopedAllocationCounter::~ScopedAllocationCounter()
{
    counting = wasCounting;
}

std::size_t ScopedAllocationCounter::count() const noexcept
{
    return allocations - startCount;
}

} // namespace velmora::test
