#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace velmora
{

struct ParameterSpec;

// The range a parameter is made with, steps included. Its snapping also
// settles each value on one that the framework's conversions keep, and takes
// NaN as the default.
juce::NormalisableRange<float> parameterRange (const ParameterSpec& spec);

// The 38 parameters in table order, so the framework's index equals the table index.
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

} // namespace velmora
