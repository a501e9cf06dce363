#pragma once

#include "engine/VelmoraProcessor.h"

#include <gtest/gtest.h>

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

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

private:
    juce::AudioProcessor& processor;
    const int index;
};

// Runs stereo blocks of silence through the processor, as a host would.
inline void processBlocks (VelmoraProcessor& processor, int count, int blockSize = 256)
{
    juce::AudioBuffer<float> buffer (juce::jmax (2, processor.getTotalNumOutputChannels()), blockSize);
    juce::MidiBuffer midi;
    for (int i = 0; i < count; ++i)
    {
        buffer.clear();
        processor.processBlock (buffer, midi);
    }
}

inline juce::String impulsePathOf (VelmoraProcessor& processor)
{
    return processor.parameters.state.getProperty ("impulsePath").toString();
}

} // namespace velmora::test
