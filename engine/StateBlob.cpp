#include "StateBlob.h"

#include "ParameterLayout.h"
#include "ParameterTable.h"
#include "UntrustedXml.h"
#include "registry/InstanceRegistry.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <limits>
#include <set>

namespace velmora
{

// The framework's XML state container: this mark, the text's length, the
// text and a terminating NUL.
static constexpr juce::uint32 kContainerMark = 0x21324356;

// The text part of the framework's XML state container, or an empty range.
static std::pair<const char*, size_t> containerText (const void* data, int sizeInBytes)
{
    if (sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != kContainerMark)
        return {};
    const auto length = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
    if (length <= 0)
        return {};
    return { static_cast<const char*> (data) + 8, (size_t) std::min (sizeInBytes - 8, length) };
}

juce::ValueTree readStateBlob (const void* data, int sizeInBytes)
{
    if (data == nullptr)
        return {};

    // A blob from a host or a file is untrusted: the framework's parser sees
    // only text that a parser made for such input has accepted.
    const auto [text, textSize] = containerText (data, sizeInBytes);
    if (text == nullptr || ! isSafeXmlText (text, textSize))
        return {};

    const auto xml = juce::AudioProcessor::getXmlFromBinary (data, sizeInBytes);
    if (xml == nullptr || ! xml->hasTagName (kStateType.toString()))
        return {};

    auto state = juce::ValueTree::fromXml (*xml);
    keepParameterValuesLegal (state);
    keepWithinStateLimits (state);
    return state;
}

juce::MemoryBlock wrapStateText (const char* text, size_t size)
{
    juce::MemoryBlock blob;
    juce::MemoryOutputStream out (blob, false);
    out.writeInt ((int) kContainerMark);
    out.writeInt ((int) size);
    out.write (text, size);
    out.writeByte (0);
    out.flush();
    return blob;
}

void keepParameterValuesLegal (juce::ValueTree& state)
{
    // The parameter tree binds every direct child whose "id" names a parameter
    // and passes its "value", converted to float, straight to the parameter;
    // "nan", "inf" or 1e39 would end up in the parameter's raw value. A value
    // off the parameter's range or steps is used as the parameter corrects it,
    // but kept in the tree as written, and saved so.
    static const juce::Identifier idId { "id" }, valueId { "value" };

    for (auto child : state)
    {
        const auto index = findParameterIndex (child.getProperty (idId).toString().toStdString());
        if (index < 0)
            continue;

        const auto* value = child.getPropertyPointer (valueId);
        if (value == nullptr)
            continue;

        const auto number = (double) *value;
        if (! std::isfinite (number) || std::abs (number) > (double) std::numeric_limits<float>::max())
        {
            child.removeProperty (valueId, nullptr);
            continue;
        }

        // The range the parameter is made with, and the same round trip.
        const auto range = parameterRange (ParameterTable[(size_t) index]);
        const auto legal = range.snapToLegalValue (
            range.convertFrom0to1 (range.convertTo0to1 (range.snapToLegalValue ((float) number))));
        if ((double) legal != number)
            child.setProperty (valueId, legal, nullptr);
    }
}

static void limitText (juce::ValueTree& tree, const juce::Identifier& property, int maxCharacters)
{
    if (const auto* value = tree.getPropertyPointer (property))
        if (value->toString().length() > maxCharacters)
            tree.setProperty (property, value->toString().substring (0, maxCharacters), nullptr);
}

void keepWithinStateLimits (juce::ValueTree& state)
{
    static const juce::Identifier paramType { "PARAM" }, layoutType { "StageLayout" }, idId { "id" },
        trackNameId { "trackName" }, hostTrackNameId { "hostTrackName" }, nameId { "name" };

    // Removing from the back keeps the first of each; the parameter tree and
    // the editor both use the first child that matches.
    std::set<int> parameters;
    bool hasLayout = false;
    std::vector<int> unwanted;
    for (int i = 0; i < state.getNumChildren(); ++i)
    {
        const auto child = state.getChild (i);
        bool wanted = false;
        if (child.hasType (paramType))
        {
            const auto index = findParameterIndex (child.getProperty (idId).toString().toStdString());
            wanted = index >= 0 && parameters.insert (index).second;
        }
        else if (child.hasType (layoutType))
        {
            wanted = ! hasLayout;
            hasLayout = true;
        }
        if (! wanted)
            unwanted.push_back (i);
    }
    for (auto it = unwanted.rbegin(); it != unwanted.rend(); ++it)
        state.removeChild (*it, nullptr);

    limitText (state, trackNameId, (int) InstanceRegistry::maxNameCharacters);
    limitText (state, hostTrackNameId, (int) InstanceRegistry::maxNameCharacters);

    auto layout = state.getChildWithName (layoutType);
    if (! layout.isValid())
        return;

    while (layout.getNumChildren() > kMaxLayoutRows)
        layout.removeChild (layout.getNumChildren() - 1, nullptr);

    for (auto row : layout)
    {
        row.removeAllChildren (nullptr);
        limitText (row, nameId, kMaxLayoutNameLength);
    }
}

} // namespace velmora
