#pragma once

#include "engine/ParameterTable.h"
#include "engine/StateBlob.h"
#include "engine/VelmoraProcessor.h"
#include "registry/InstanceRegistry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace velmora::test
{

// Everything a restore may change: the state tree, the parameters and the
// instance's registry entry.
struct ObservedState
{
    juce::String state;
    std::array<float, kNumParameters> values {};
    std::string trackName;
    std::uint32_t colour = 0;
    int artwork = 0;

    bool operator== (const ObservedState& o) const
    {
        return state == o.state && values == o.values && trackName == o.trackName
            && colour == o.colour && artwork == o.artwork;
    }
};

inline ObservedState observe (VelmoraProcessor& processor)
{
    ObservedState o;
    o.state = processor.parameters.copyState().toXmlString();
    for (int i = 0; i < kNumParameters; ++i)
        o.values[(size_t) i] = processor.getRawParameter (i);
    for (const auto& info : InstanceRegistry::get().snapshotGroup (sceneGroupFromValue (processor.getRawParameter (param::group))))
    {
        if (info.id == processor.getInstanceId().toStdString())
        {
            o.trackName = info.trackName;
            o.colour = info.colour;
            o.artwork = info.artwork;
        }
    }
    return o;
}

// Text in the framework's binary state container, as hosts hand it over.
inline juce::MemoryBlock containerOf (const std::string& text)
{
    return wrapStateText (text.data(), text.size());
}

// The same with another length in the container's length field.
inline juce::MemoryBlock containerOf (const std::string& text, int lengthField)
{
    auto blob = containerOf (text);
    const auto field = juce::ByteOrder::swapIfBigEndian ((juce::uint32) lengthField);
    blob.copyFrom (&field, 4, sizeof (field));
    return blob;
}

inline std::unique_ptr<juce::XmlElement> savedXml (VelmoraProcessor& processor)
{
    juce::MemoryBlock blob;
    processor.getStateInformation (blob);
    return juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
}

// Every attribute the product writes, element by element, with the most
// characters it writes in it (0: a number, a switch or a colour, short).
struct WrittenAttribute
{
    const char* name;
    int maxCharacters;
};

inline const std::vector<WrittenAttribute>& writtenAttributes (const juce::String& tag)
{
    static const std::vector<WrittenAttribute> root {
        { "trackName", 64 }, { "trackColour", 0 }, { "instrumentArtwork", 0 }, { "impulsePath", 4096 },
        { "hostTrackName", 256 }, { "hostTrackColour", 0 }, { "cameraYaw", 0 }, { "cameraElevation", 0 },
        { "topView", 0 }, { "snapGrid", 0 }, { "venuePreset", 0 }, { "liveView", 0 }, { "spatialFields", 0 },
    };
    static const std::vector<WrittenAttribute> parameter { { "id", 0 }, { "value", 0 } };
    static const std::vector<WrittenAttribute> layout { { "selected", 0 }, { "assigned", 64 } };
    static const std::vector<WrittenAttribute> row {
        { "id", 64 }, { "name", 32 }, { "x", 0 }, { "depth", 0 }, { "family", 0 },
        { "artwork", 0 }, { "colour", 0 }, { "colourIndex", 0 }, { "hidden", 0 },
    };
    static const std::vector<WrittenAttribute> none;
    if (tag == "VelmoraState") return root;
    if (tag == "PARAM") return parameter;
    if (tag == "StageLayout") return layout;
    if (tag == "Instrument") return row;
    return none;
}

// Whether a saved element holds only attributes the product writes, each no
// longer than the product writes it; a number, a switch or a colour is never
// longer than the 24 characters of the framework's longest number.
inline void expectOnlyWhatTheProductWrites (const juce::XmlElement& element)
{
    const auto& known = writtenAttributes (element.getTagName());
    for (int i = 0; i < element.getNumAttributes(); ++i)
    {
        const auto name = element.getAttributeName (i);
        const auto value = element.getAttributeValue (i);
        const auto rule = std::find_if (known.begin(), known.end(), [&] (const auto& a) { return name == a.name; });
        if (rule == known.end())
        {
            ADD_FAILURE() << element.getTagName() << " keeps " << name;
            continue;
        }
        EXPECT_LE (value.length(), rule->maxCharacters > 0 ? rule->maxCharacters : 24) << element.getTagName() << " " << name;
    }
}

// A state held to the limits keeps none of the excess, in the tree or in what
// a host saves next, and what is saved is what the instance uses.
inline void expectHeldToLimits (VelmoraProcessor& processor, const ObservedState& used)
{
    const auto state = processor.parameters.state;
    std::set<juce::String> parameterIds;
    int layouts = 0;
    for (const auto& child : state)
    {
        if (child.hasType ("PARAM"))
            EXPECT_TRUE (parameterIds.insert (child["id"].toString()).second) << child["id"].toString();
        else
            EXPECT_TRUE (child.hasType ("StageLayout") && ++layouts == 1) << child.getType().toString();
    }
    const auto layout = state.getChildWithName ("StageLayout");
    EXPECT_LE (layout.getNumChildren(), kMaxLayoutRows);
    for (const auto& row : layout)
    {
        EXPECT_EQ (row.getNumChildren(), 0);
        EXPECT_LE (row["name"].toString().length(), kMaxLayoutNameLength);
    }
    EXPECT_LE (used.trackName.size(), InstanceRegistry::maxNameCharacters);

    const auto saved = savedXml (processor);
    ASSERT_NE (saved, nullptr);
    EXPECT_EQ (saved->getStringAttribute ("trackName").toStdString(), used.trackName);
    expectOnlyWhatTheProductWrites (*saved);
    for (auto* child : saved->getChildIterator())
    {
        expectOnlyWhatTheProductWrites (*child);
        if (child->hasTagName ("PARAM"))
            EXPECT_EQ (child->getNumChildElements(), 0);
        for (auto* row : child->getChildIterator())
        {
            EXPECT_TRUE (row->hasTagName ("Instrument")) << row->getTagName();
            expectOnlyWhatTheProductWrites (*row);
            EXPECT_EQ (row->getNumChildElements(), 0);
        }
    }
    for (auto* param : saved->getChildWithTagNameIterator ("PARAM"))
    {
        const auto index = findParameterIndex (param->getStringAttribute ("id").toStdString());
        ASSERT_GE (index, 0);
        // The parameter tree leaves out the value of a parameter it never moved
        // from its default, and a restore reads it as the default.
        const auto& spec = ParameterTable[(size_t) index];
        EXPECT_FLOAT_EQ ((float) param->getDoubleAttribute ("value", spec.defaultValue), used.values[(size_t) index])
            << spec.id;
    }
    for (const auto value : used.values)
        EXPECT_TRUE (std::isfinite (value));
}

} // namespace velmora::test
