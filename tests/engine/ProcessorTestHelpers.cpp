/*
 * Counts heap allocations made inside processBlock only, because the buffer, the MIDI buffer and
 * the noise all exist before the counter starts.
 */
#include "ProcessorTestHelpers.h"

#include "support/AllocationGuard.h"

namespace velmora::test
{

std::size_t allocationsWhileProcessing (VelmoraProcessor& p, int blocks, int blockSize)
{
    juce::AudioBuffer<float> buffer (juce::jmax (2, p.getTotalNumOutputChannels()), blockSize);
    juce::MidiBuffer midi;
    const auto signal = noise (blockSize, 25);

    ScopedAllocationCounter counter;
    for (int block = 0; block < blocks; ++block)
    {
        // Refilled on every block, because processing overwrites the buffer in place.
        buffer.copyFrom (0, 0, signal.data(), blockSize);
        buffer.copyFrom (1, 0, signal.data(), blockSize);
        p.processBlock (buffer, midi);
    }
    return counter.count();
}

} // namespace velmora::test
