#include "ParameterLayout.h"

#include "ParameterTable.h"

#include <cmath>

namespace velmora
{

namespace
{
// The value a parameter holds for `value`: on its steps, within its range, and
// one that the framework's conversions to the normalised form and back give
// back unchanged. The framework converts each value a host or a restored state
// sends there and back, and in single precision some values of some ranges
// (the decay's) move by a step of that precision each time: a project saved
// and reopened would save another value. NaN, which a host may send, counts
// as the default, as it does on the audio thread.
float heldValue (float start, float end, float step, float fallback, float value)
{
    const auto onSteps = [&] (float v)
    {
        if (step > 0.0f)
            v = start + step * std::floor ((v - start) / step + 0.5f);
        return v <= start ? start : (v >= end ? end : v);
    };
    // The framework's linear mapping, written as its range computes it.
    const auto proportion = [&] (float v) { return juce::jlimit (0.0f, 1.0f, (v - start) / (end - start)); };
    const auto fromProportion = [&] (float p) { return start + (end - start) * p; };

    auto held = onSteps (std::isnan (value) ? fallback : value);
    // Every float of every range in the table settles within seven rounds.
    for (int round = 0; round < 16; ++round)
    {
        const auto back = onSteps (fromProportion (proportion (held)));
        if (back == held)
            break;
        held = back;
    }
    return held;
}
} // namespace

juce::NormalisableRange<float> parameterRange (const ParameterSpec& spec)
{
    // Linear as the framework maps it; only the snapping is ours.
    // Small enough a capture to be copied with the range without allocating.
    juce::NormalisableRange<float> range (spec.minimum, spec.maximum, {}, {},
                                          [step = spec.step, fallback = spec.defaultValue] (float start, float end, float value)
                                          { return heldValue (start, end, step, fallback, value); });
    range.interval = spec.step;
    return range;
}

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    for (const auto& spec : ParameterTable)
    {
        // The tree's own parameter: a value set without telling the host (an
        // edit from another instance's editor, told later) reaches the tree
        // and its listeners at once all the same. Discrete where the range
        // has steps, so that a host shows a switch as a switch and reads a
        // stepped value as the parameter does.
        layout.add (std::make_unique<juce::AudioProcessorValueTreeState::Parameter> (
            juce::ParameterID { spec.id, 1 },
            spec.name,
            parameterRange (spec),
            spec.defaultValue,
            juce::AudioProcessorValueTreeStateParameterAttributes().withDiscrete (spec.step > 0.0f)));
    }

    return layout;
}

} // namespace velmora
