#pragma once

#include "engine/VelmoraProcessor.h"

namespace velmora::test
{

// Main input and output layout in one call; false when the processor refuses it.
inline bool setLayout (juce::AudioProcessor& processor, const juce::AudioChannelSet& input, const juce::AudioChannelSet& output)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (input);
    layout.outputBuses.add (output);
    return processor.setBusesLayout (layout);
}

inline float parameterValue (VelmoraProcessor& processor, const char* id)
{
    return processor.parameters.getRawParameterValue (id)->load();
}

} // namespace velmora::test
