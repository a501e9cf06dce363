/*
 * Helpers that drive a VelmoraProcessor as a host would: a listener that logs one parameter's
 * gestures and values, block runners that feed silence or clicks through processBlock, and a
 * reader for the response path kept in the state tree. HostParameterLog adds itself to the
 * processor when built and removes itself when destroyed, so it keeps a reference and must go
 * before the processor it watches.
 */
#pragma once

#include "engine/VelmoraProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace velmora::test
{

// Records what a host would see of one parameter: gestures and values.
class HostParameterLog : public juce::AudioProcessorListener
{
public:
    HostParameterLog (juce::AudioProcessor& processorToWatch, int parameterIndex)
        : processor (processorToWatch), index (parameterIndex)
    {
        processor.addListener (this);
    }

    ~HostParameterLog() override { processor.removeListener (this); }

    // Gesture counts and values cover only the watched index, and values are kept in the order the
    // processor reports them.
    int gesturesBegun = 0;
    int gesturesEnded = 0;
    std::vector<float> normalisedValues;

    void audioProcessorParameterChanged (juce::AudioProcessor*, int parameter, float value) override
    {
        if (parameter == index)
            normalisedValues.push_back (value);
    }

    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int parameter) override
    {
        gesturesBegun += parameter == index ? 1 : 0;
    }

    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int parameter) override
    {
        gesturesEnded += parameter == index ? 1 : 0;
    }

    // Changes other than to parameters are not logged.
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

private:
    juce::AudioProcessor& processor;
    const int index;
};

// Runs stereo blocks of silence through the processor, as a host would.
inline void processBlocks (VelmoraProcessor& processor, int count, int blockSize = 256)
{
    // At least two channels, even when the processor reports fewer outputs.
    juce::AudioBuffer<float> buffer (juce::jmax (2, processor.getTotalNumOutputChannels()), blockSize);
    juce::MidiBuffer midi;
    for (int i = 0; i < count; ++i)
    {
        buffer.clear();
        processor.processBlock (buffer, midi);
    }
}

// Clicks through the processor for a few blocks; false at the first sample
// that is not finite.
inline bool outputIsFinite (VelmoraProcessor& processor)
{
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    for (int block = 0; block < 8; ++block)
    {
        buffer.clear();
        // An impulse on both channels at the start of every block: eight clicks, 256 samples
        // apart.
        buffer.setSample (0, 0, 1.0f);
        buffer.setSample (1, 0, 1.0f);
        processor.processBlock (buffer, midi);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                if (! std::isfinite (buffer.getSample (c, i)))
                    return false;
    }
    return true;
}

inline juce::String impulsePathOf (VelmoraProcessor& processor)
{
    // Empty when the state has no impulsePath property.
    return processor.parameters.state.getProperty ("impulsePath").toString();
}

} // namespace velmora::test
