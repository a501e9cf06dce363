#pragma once

#include "ProcessorIrTestHelpers.h"

#include "engine/ParameterTable.h"
#include "engine/VelmoraProcessor.h"

#include <gtest/gtest.h>

#include <array>

namespace velmora::test
{

// What taking a state and saving it again can tell of an instance: its saved
// state (every property, with the registry's name, colour and artwork and the
// host's report of its track), its parameters and whether a response is
// loaded or waits for the audio thread.
//
// Round trips check each saved state on one second instance, brought back to
// what it held when new between states, rather than on a new instance per
// state: a new one costs about 10 ms (the framework's convolution stops its
// loader thread, which looks for work every 10 ms), the round trip itself a
// tenth of that. That it is back is checked each time, not assumed.
class InstanceAsNew
{
public:
    // Takes the instance as it is now, new; prepares it, so that blocks can
    // hand it what a restore queued for the audio thread.
    explicit InstanceAsNew (VelmoraProcessor& instance) : processor (instance)
    {
        processor.prepareToPlay (48000.0, 256);
        processor.getStateInformation (saved);
        values = valuesOf (processor);
    }

    // The state it saved when new, to restore the way the states under test go in.
    const juce::MemoryBlock& newState() const { return saved; }

    // Call after restoring newState(): hands the responses the restores queued
    // to the audio thread (a new instance has none waiting, so its queue takes
    // as many), then compares.
    ::testing::AssertionResult isBack()
    {
        for (int i = 0; i < ImpulseResponseQueue::capacity && processor.getNumQueuedImpulseResponses() > 0; ++i)
            processBlocks (processor, 1);

        juce::MemoryBlock now;
        processor.getStateInformation (now);
        if (now != saved)
            return ::testing::AssertionFailure() << "saves\n" << now.toString() << "\nwhere new it saved\n" << saved.toString();
        if (valuesOf (processor) != values)
            return ::testing::AssertionFailure() << "holds other parameter values than new";
        if (processor.hasLoadedImpulseResponse() || processor.getNumQueuedImpulseResponses() != 0)
            return ::testing::AssertionFailure() << "keeps a response";
        return ::testing::AssertionSuccess();
    }

private:
    static std::array<float, kNumParameters> valuesOf (const VelmoraProcessor& p)
    {
        std::array<float, kNumParameters> v {};
        for (int i = 0; i < kNumParameters; ++i)
            v[(size_t) i] = p.getRawParameter (i);
        return v;
    }

    VelmoraProcessor& processor;
    juce::MemoryBlock saved;
    std::array<float, kNumParameters> values {};
};

} // namespace velmora::test
