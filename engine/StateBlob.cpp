#include "StateBlob.h"

#include "ParameterTable.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace velmora
{

// Our own states nest three deep; a few hundred thousand levels overflow the
// stack in the framework's parser.
constexpr int kMaxElementDepth = 64;

// Deepest element nesting of XML text, counted the way a recursive parser
// descends; odd input can only make it count deeper, never shallower.
static int elementDepth (const char* text, size_t size)
{
    size_t i = 0;
    const auto startsWith = [&] (const char* prefix)
    {
        const auto n = std::strlen (prefix);
        return i + n <= size && std::memcmp (text + i, prefix, n) == 0;
    };
    const auto skipPast = [&] (const char* end)
    {
        while (i < size && ! startsWith (end))
            ++i;
        i = std::min (size, i + std::strlen (end));
    };

    int depth = 0, deepest = 0;
    while (i < size && text[i] != 0)
    {
        if (text[i] != '<')                { ++i; continue; }
        if (startsWith ("<!--"))           { skipPast ("-->"); continue; }
        if (startsWith ("<![CDATA["))      { skipPast ("]]>"); continue; }
        if (startsWith ("<?"))             { skipPast ("?>"); continue; }

        const bool closing = i + 1 < size && text[i + 1] == '/';
        char quote = 0, previous = 0;
        for (++i; i < size && text[i] != 0; ++i)
        {
            const char c = text[i];
            if (quote != 0)                { if (c == quote) quote = 0; continue; }
            if (c == '"' || c == '\'')     { quote = c; continue; }
            if (c == '>')                  break;
            previous = c;
        }
        ++i;

        if (closing)
            depth = std::max (0, depth - 1);
        else if (previous != '/')
            deepest = std::max (deepest, ++depth);
    }
    return deepest;
}

// The text part of the framework's XML state container, or an empty range.
static std::pair<const char*, size_t> containerText (const void* data, int sizeInBytes)
{
    if (sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != 0x21324356)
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

    // A blob from a host or a file is untrusted; our own states are valid
    // UTF-8 and shallow, so anything else is refused before the parser.
    const auto [text, textSize] = containerText (data, sizeInBytes);
    if (text == nullptr || ! isSafeXmlText (text, textSize))
        return {};

    const auto xml = juce::AudioProcessor::getXmlFromBinary (data, sizeInBytes);
    if (xml == nullptr || ! xml->hasTagName (kStateType.toString()))
        return {};

    auto state = juce::ValueTree::fromXml (*xml);
    dropNonFiniteParameterValues (state);
    return state;
}

bool isSafeXmlText (const char* text, size_t size)
{
    return size <= (size_t) std::numeric_limits<int>::max()
        && juce::CharPointer_UTF8::isValidString (text, (int) size)
        && elementDepth (text, size) <= kMaxElementDepth;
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
