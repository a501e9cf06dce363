#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace velmora
{

// The 38 parameters in table order, so the framework's index equals the table index.
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

} // namespace velmora
