#pragma once

#include <cstddef>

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
