#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace velmora
{

// A fixed read position relative to the write index: the whole samples to step
// back and the weight of the newer neighbour. Reading through a tap gives the
// same result as read() with the delay it was made from, while the delay holds.
struct DelayTap
{
    std::size_t back = 1;
    float fraction = 0.0f;
};

// Ring buffer of samples with linearly interpolated fractional reads.
class DelayLine
{
public:
    // Allocates; the line then holds length zero samples.
    void assign (std::size_t length);

    void clear() noexcept;

    void write (float x) noexcept
    {
        if (samples.empty())
            return;
        samples[(std::size_t) writeIndex] = x;
        if (++writeIndex == samples.size())
            writeIndex = 0;
    }

    // Delay in samples, limited to 1..length-2; a NaN delay reads as the shortest.
    float read (float delay) const noexcept;

    DelayTap makeTap (float delay) const noexcept;

    float readTap (DelayTap tap) const noexcept
    {
        const std::size_t n = samples.size();
        if (n < 2)
            return 0.0f;
        const std::size_t index = indexOf (tap);
        const std::size_t next = index + 1 == n ? 0 : index + 1;
        return (1.0f - tap.fraction) * samples[index] + tap.fraction * samples[next];
    }

    // Slot of the older neighbour of a tap; only valid on a line of length 2 or more.
    std::size_t indexOf (DelayTap tap) const noexcept
    {
        const auto w = (std::size_t) writeIndex;
        return w >= tap.back ? w - tap.back : w + samples.size() - tap.back;
    }

    std::size_t size() const noexcept { return samples.size(); }
    const float* data() const noexcept { return samples.data(); }
    float* data() noexcept { return samples.data(); }
    std::uint64_t getWriteIndex() const noexcept { return writeIndex; }

private:
    float limitDelay (float delay) const noexcept;

    std::vector<float> samples;
    std::uint64_t writeIndex = 0;
};

} // namespace velmora
