#pragma once

#include <cstddef>

// Counting happens where memory really comes from: in malloc and friends, so
// that JUCE's buffers (which use malloc) count as well as operator new. The
// sanitizers bring their own malloc, and Windows programs take theirs from
// the C runtime DLL; those builds count operator new only.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || defined(_WIN32)
 #define VELMORA_COUNT_IN_MALLOC 0
#else
 #define VELMORA_COUNT_IN_MALLOC 1
#endif

namespace velmora::test
{

// Counts heap allocations made on the calling thread while alive. The counting
// global allocation functions live in AllocationGuard.cpp; link it into a test
// executable to use this.
class ScopedAllocationCounter
{
public:
    ScopedAllocationCounter();
    ~ScopedAllocationCounter();

    std::size_t count() const noexcept;

    ScopedAllocationCounter (const ScopedAllocationCounter&) = delete;
    ScopedAllocationCounter& operator= (const ScopedAllocationCounter&) = delete;

private:
    std::size_t startCount;
    bool wasCounting;
};

} // namespace velmora::test
