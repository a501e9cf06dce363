#include "StateBlob.h"

#include "ParameterTable.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <limits>

namespace velmora
{

juce::ValueTree readStateBlob (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0)
        return {};

    // The framework's UTF-8 decoder may look up to three bytes past the text
    // when the last byte starts a multi-byte character; a blob from a file or
    // a host is untrusted, so give it zero bytes to stop on.
    juce::MemoryBlock padded (data, (size_t) sizeInBytes);
    padded.setSize ((size_t) sizeInBytes + 4, true);

    const auto xml = juce::AudioProcessor::getXmlFromBinary (padded.getData(), sizeInBytes);
    if (xml == nullptr || ! xml->hasTagName (kStateType.toString()))
        return {};

    auto state = juce::ValueTree::fromXml (*xml);
    dropNonFiniteParameterValues (state);
    return state;
}

void dropNonFiniteParameterValues (juce::ValueTree& state)
{
    // The parameter tree binds every direct child whose "id" names a parameter
    // and passes its "value", converted to float, straight to the parameter;
    // "nan", "inf" or 1e39 would end up in the parameter's raw value.
    static const juce::Identifier idId { "id" }, valueId { "value" };

    for (auto child : state)
    {
        if (findParameterIndex (child.getProperty (idId).toString().toStdString()) < 0)
            continue;

        const auto* value = child.getPropertyPointer (valueId);
        if (value == nullptr)
            continue;

        const auto number = (double) *value;
        if (! std::isfinite (number) || std::abs (number) > (double) std::numeric_limits<float>::max())
            child.removeProperty (valueId, nullptr);
    }
}

} // namespace velmora
