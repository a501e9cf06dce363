#pragma once

#include "engine/ParameterTable.h"
#include "engine/StateBlob.h"
#include "engine/VelmoraProcessor.h"
#include "registry/InstanceRegistry.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <set>
#include <string>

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
