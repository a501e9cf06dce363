#include "StateBlob.h"

#include "ParameterLayout.h"
#include "ParameterTable.h"
#include "UntrustedXml.h"
#include "registry/InstanceRegistry.h"

#include <juce_graphics/juce_graphics.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <set>
#include <vector>

namespace velmora
{

namespace
{
// The framework's XML state container: this mark, the text's length, the
// text and a terminating NUL.
constexpr juce::uint32 kContainerMark = 0x21324356;

// The text part of the framework's XML state container, or an empty range.
std::pair<const char*, size_t> containerText (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != kContainerMark)
        return {};
    const auto length = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
    if (length <= 0)
        return {};
    return { static_cast<const char*> (data) + 8, (size_t) std::min (sizeInBytes - 8, length) };
}

//==============================================================================
// What the product writes, element by element: each property in the form it
// is written in.
enum class Form { text, flag, whole, number, colour };

struct PropertyRule
{
    const char* name;
    Form form;
    int maxCharacters = 0; // texts only
};

const PropertyRule rootRules[] {
    // The engine's
    { "trackName", Form::text, (int) InstanceRegistry::maxNameCharacters },
    { "trackColour", Form::colour },
    { "instrumentArtwork", Form::whole },
    { "impulsePath", Form::text, kMaxPathLength },
    { "hostTrackName", Form::text, kMaxHostTrackNameLength },
    { "hostTrackColour", Form::colour },
    // The editor's
    { "cameraYaw", Form::number },
    { "cameraElevation", Form::number },
    { "topView", Form::flag },
    { "snapGrid", Form::flag },
    { "venuePreset", Form::whole },
    { "liveView", Form::flag },
    { "spatialFields", Form::flag },
};

const PropertyRule layoutRules[] {
    { "selected", Form::whole },
    { "assigned", Form::text, kMaxIdLength },
};

const PropertyRule rowRules[] {
    { "id", Form::text, kMaxIdLength },
    { "name", Form::text, kMaxLayoutNameLength },
    { "x", Form::number },
    { "depth", Form::number },
    { "family", Form::whole },
    { "artwork", Form::whole },
    { "colour", Form::colour },
    { "colourIndex", Form::whole },
    { "hidden", Form::flag },
};

// A property in the form the product writes it; none for a number that is
// not finite in single precision, which the editor would treat as missing anyway.
std::optional<juce::var> valueInForm (const PropertyRule& rule, const char* utf8)
{
    const auto text = juce::String::fromUTF8 (utf8);
    switch (rule.form)
    {
        case Form::text:   return juce::var (storableText (text, rule.maxCharacters));
        case Form::flag:   return juce::var ((bool) juce::var (text));
        case Form::whole:  return juce::var (text.getIntValue());
        case Form::colour: return juce::var (juce::Colour::fromString (text).toString());
        case Form::number:
        {
            // In single precision, as the editor writes it. The framework's
            // reading of a longer number is inexact (it cuts one of 1e-5 to 1e-3
            // short, and in the Windows build it is off by a step of double
            // precision for others): a double would not come back as it was saved.
            const auto number = text.getDoubleValue();
            if (! (std::abs (number) <= (double) std::numeric_limits<float>::max()))
                return std::nullopt;
            return juce::var ((double) (float) number);
        }
    }
    return std::nullopt;
}

// Sets the attributes that have a rule, in the order they come; the others are left out.
template <size_t count>
void takeProperties (juce::ValueTree& tree, const PropertyRule (&rules)[count], const char* const* attributes)
{
    for (auto a = attributes; *a != nullptr; a += 2)
        for (const auto& rule : rules)
            if (std::strcmp (a[0], rule.name) == 0)
                if (auto value = valueInForm (rule, a[1]))
                    tree.setProperty (rule.name, std::move (*value), nullptr);
}

// A parameter's value as the parameter itself holds it (see parameterRange).
// A value that is not a finite float, or none, counts as the default.
float legalParameterValue (int index, const char* utf8)
{
    const auto& spec = ParameterTable[(size_t) index];
    const auto number = utf8 != nullptr ? juce::String::fromUTF8 (utf8).getDoubleValue() : (double) spec.defaultValue;
    const auto value = std::isfinite (number) && std::abs (number) <= (double) std::numeric_limits<float>::max()
                     ? (float) number : spec.defaultValue;

    return parameterRange (spec).snapToLegalValue (value);
}

juce::ValueTree parameterChild (int index, const char* utf8Value)
{
    juce::ValueTree tree ("PARAM");
    tree.setProperty ("id", juce::String (ParameterTable[(size_t) index].id), nullptr);
    tree.setProperty ("value", legalParameterValue (index, utf8Value), nullptr);
    return tree;
}

//==============================================================================
// Builds the state tree from the parser's report as it comes, keeping what the
// rules above allow: the framework's own XML reader never sees the text, and
// nothing the product does not use is ever held in memory.
class StateTreeBuilder : public XmlElementHandler
{
public:
    juce::ValueTree root;

    // Every parameter the text leaves out, or leaves without a value, takes
    // its default, as in a new instance. The parameter tree itself would keep
    // whatever value the instance had and save none, so that the project,
    // reopened, would sound different.
    void addMissingParameters()
    {
        for (int index = 0; index < kNumParameters; ++index)
            if (parameters.count (index) == 0)
                root.appendChild (parameterChild (index, nullptr), nullptr);
    }

    bool startElement (const char* name, const char* const* attributes) override
    {
        if (open.empty())
            return startRoot (name, attributes);

        const auto parent = open.back();
        Open element;
        if (parent.place == Place::root && std::strcmp (name, "PARAM") == 0)
            element = parameter (attributes);
        else if (parent.place == Place::root && std::strcmp (name, "StageLayout") == 0 && ! hasLayout)
            element = layout (attributes);
        else if (parent.place == Place::layout && std::strcmp (name, "Instrument") == 0 && rows < kMaxLayoutRows)
            element = row (attributes);

        if (element.place != Place::dropped)
            open.back().tree.appendChild (element.tree, nullptr);
        open.push_back (std::move (element));
        return true;
    }

    void endElement() override { open.pop_back(); }

private:
    enum class Place { root, parameter, layout, row, dropped };

    struct Open
    {
        Place place = Place::dropped;
        juce::ValueTree tree;
    };

    std::vector<Open> open;
    std::set<int> parameters;
    bool hasLayout = false;
    int rows = 0;

    bool startRoot (const char* name, const char* const* attributes)
    {
        // Refused at once: the rest of the text cannot change that.
        if (root.isValid() || ! juce::String::fromUTF8 (name).equalsIgnoreCase (kStateType.toString()))
            return false;

        root = juce::ValueTree (kStateType);
        takeProperties (root, rootRules, attributes);
        open.push_back ({ Place::root, root });
        return true;
    }

    // The first child of each parameter, with "id" and "value" only; the
    // parameter tree binds the first child whose "id" names a parameter.
    Open parameter (const char* const* attributes)
    {
        int index = -1;
        const char* value = nullptr;
        for (auto a = attributes; *a != nullptr; a += 2)
        {
            if (std::strcmp (a[0], "id") == 0)
                index = findParameterIndex (a[1]);
            else if (std::strcmp (a[0], "value") == 0)
                value = a[1];
        }
        if (index < 0 || ! parameters.insert (index).second)
            return {};
        return { Place::parameter, parameterChild (index, value) };
    }

    // The first "StageLayout"; the editor uses the first one it finds.
    Open layout (const char* const* attributes)
    {
        hasLayout = true;
        juce::ValueTree tree ("StageLayout");
        takeProperties (tree, layoutRules, attributes);
        return { Place::layout, tree };
    }

    Open row (const char* const* attributes)
    {
        ++rows;
        juce::ValueTree tree ("Instrument");
        takeProperties (tree, rowRules, attributes);
        return { Place::row, tree };
    }
};
} // namespace

juce::ValueTree readStateBlob (const void* data, int sizeInBytes)
{
    const auto [text, textSize] = containerText (data, sizeInBytes);
    if (text == nullptr)
        return {};

    StateTreeBuilder builder;
    if (! parseUntrustedXml (text, textSize, builder))
        return {};
    builder.addMissingParameters();
    return builder.root;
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

} // namespace velmora
