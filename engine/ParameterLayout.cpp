#include "ParameterLayout.h"

#include "ParameterTable.h"

namespace velmora
{

namespace
{
// A float parameter that tells hosts the steps its range has, so that a
// host shows a switch as a switch and reads a stepped value as the
// parameter does. The framework's float parameter reports every range as
// continuous.
class TableParameter final : public juce::AudioParameterFloat
{
public:
    using juce::AudioParameterFloat::AudioParameterFloat;

    bool isDiscrete() const override { return getNormalisableRange().interval > 0.0f; }
    int getNumSteps() const override { return juce::RangedAudioParameter::getNumSteps(); }
};
} // namespace

juce::NormalisableRange<float> parameterRange (const ParameterSpec& spec)
{
    return { spec.minimum, spec.maximum, spec.step, 1.0f, false };
}

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    for (const auto& spec : ParameterTable)
    {
        layout.add (std::make_unique<TableParameter> (
            juce::ParameterID { spec.id, 1 },
            spec.name,
            parameterRange (spec),
            spec.defaultValue));
    }

    return layout;
}

} // namespace velmora
