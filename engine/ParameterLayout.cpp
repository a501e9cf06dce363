#include "ParameterLayout.h"

#include "ParameterTable.h"

namespace velmora
{

juce::NormalisableRange<float> parameterRange (const ParameterSpec& spec)
{
    return { spec.minimum, spec.maximum, spec.step, 1.0f, false };
}

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    for (const auto& spec : ParameterTable)
    {
        layout.add (std::make_unique<juce::AudioParameterFloat> (
            juce::ParameterID { spec.id, 1 },
            spec.name,
            parameterRange (spec),
            spec.defaultValue));
    }

    return layout;
}

} // namespace velmora
