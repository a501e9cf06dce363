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

// The number a text states in full: an optional sign, digits with an
// optional fraction and exponent, spaces around it allowed, as the framework
// writes numbers. Any other text ("", "abc", "0.5 dB", "nan") states none:
// it takes the default, where reading its leading digits would make it 0.
std::optional<double> statedNumber (const char* utf8)
{
    const auto isDigit = [] (char c) { return c >= '0' && c <= '9'; };
    const auto isSpace = [] (char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    auto p = utf8;
    while (isSpace (*p))
        ++p;
    const auto start = p;
    if (*p == '+' || *p == '-')
        ++p;
    int digits = 0;
    for (; isDigit (*p); ++p)
        ++digits;
    if (*p == '.')
        for (++p; isDigit (*p); ++p)
            ++digits;
    if (digits == 0)
        return std::nullopt;
    if (*p == 'e' || *p == 'E')
    {
        ++p;
        if (*p == '+' || *p == '-')
            ++p;
        if (! isDigit (*p))
            return std::nullopt;
        while (isDigit (*p))
            ++p;
    }
    while (isSpace (*p))
        ++p;
    if (*p != 0)
        return std::nullopt;
    return juce::CharPointer_UTF8 (start).getDoubleValue();
}

// A whole number as the product writes it (a 32-bit int), truncated toward
// zero; none for a text that states no number or one beyond that range,
// which reading it as an int would wrap to another number.
std::optional<int> statedWholeNumber (const char* utf8)
{
    const auto number = statedNumber (utf8);
    if (! number.has_value())
        return std::nullopt;
    const auto whole = std::trunc (*number);
    if (! (whole >= (double) std::numeric_limits<int>::min() && whole <= (double) std::numeric_limits<int>::max()))
        return std::nullopt;
    return (int) whole;
}

// A colour as the product writes it: hexadecimal ARGB digits, spaces around
// them allowed. Any other text ("", "zzz", "red") states none, where the
// framework's reading skips what is not a digit and makes it another colour
// (transparent black for a text without one); so does one beyond 32 bits,
// which that reading cuts to its last eight digits.
std::optional<juce::uint32> statedColour (const char* utf8)
{
    const auto text = juce::String::fromUTF8 (utf8).trim();
    if (text.isEmpty() || ! text.containsOnly ("0123456789abcdefABCDEF")
        || text.trimCharactersAtStart ("0").length() > 8)
        return std::nullopt;
    return (juce::uint32) text.getHexValue32();
}

// A switch is a number (on unless its whole part is 0) or one of the words
// the framework reads as one; any other text states neither.
std::optional<bool> statedSwitch (const char* utf8)
{
    if (const auto number = statedNumber (utf8))
        return std::trunc (*number) != 0.0;
    const auto word = juce::String::fromUTF8 (utf8).trim();
    if (word.equalsIgnoreCase ("true") || word.equalsIgnoreCase ("yes"))
        return true;
    if (word.equalsIgnoreCase ("false") || word.equalsIgnoreCase ("no"))
        return false;
    return std::nullopt;
}

// A property in the form the product writes it; none for a text that states
// no value of that form, so that the property is missing and its reader takes
// its default.
std::optional<juce::var> valueInForm (const PropertyRule& rule, const char* utf8)
{
    switch (rule.form)
    {
        case Form::text:   return juce::var (storableText (juce::String::fromUTF8 (utf8), rule.maxCharacters));
        case Form::colour:
            if (const auto colour = statedColour (utf8))
                return juce::var (juce::Colour (*colour).toString());
            return std::nullopt;
        case Form::flag:
            if (const auto on = statedSwitch (utf8))
                return juce::var (*on);
            return std::nullopt;
        case Form::whole:
            if (const auto whole = statedWholeNumber (utf8))
                return juce::var (*whole);
            return std::nullopt;
        case Form::number:
        {
            // In single precision, as the editor writes it. The framework's
            // reading of a longer number is inexact (it cuts one of 1e-5 to 1e-3
            // short, and in the Windows build it is off by a step of double
            // precision for others): a double would not come back as it was saved.
            // A number that is not finite in single precision is missing too:
            // the editor would treat it so anyway.
            const auto number = statedNumber (utf8);
            if (! number.has_value() || ! (std::abs (*number) <= (double) std::numeric_limits<float>::max()))
                return std::nullopt;
            return juce::var ((double) (float) *number);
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
// A value that states no number, is not a finite float, or none, counts as
// the default.
float legalParameterValue (int index, const char* utf8)
{
    const auto& spec = ParameterTable[(size_t) index];
    const auto number = utf8 != nullptr ? statedNumber (utf8) : std::nullopt;
    const auto value = number.has_value() && std::abs (*number) <= (double) std::numeric_limits<float>::max()
                     ? (float) *number : spec.defaultValue;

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
