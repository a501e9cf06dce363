#include "ProcessorIrTestHelpers.h"
#include "StateObservation.h"
#include "support/Deadline.h"
#include "support/HostileXml.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace velmora;
using namespace velmora::test;

// Each text once as a host's state blob; the instance already holds a state
// of its own, which a refused blob must leave exactly as it was.
TEST (HostileStates, AreRefusedOrHeldToLimitsWithoutCrashOrHang)
{
    std::vector<std::pair<std::string, juce::MemoryBlock>> refusedBlobs;
    std::vector<HostileXmlCase> cases = hostileXmlCases();

    // The container's own faults: a length beyond the data, and the data cut
    // inside the text.
    {
        const auto valid = cases.back().text;
        auto longer = containerOf (valid, (int) valid.size() * 2);
        longer.setSize (8 + valid.size() / 2);
        refusedBlobs.emplace_back ("container longer than its data", longer);
        refusedBlobs.emplace_back ("container cut short", containerOf (valid.substr (0, valid.size() / 2)));
    }
    for (const auto& c : cases)
        if (c.outcome == HostileOutcome::refused)
            refusedBlobs.emplace_back (c.what, containerOf (c.text));

    VelmoraProcessor processor;
    processor.prepareToPlay (48000.0, 128);
    processor.setParameterByIndex (param::wet, 0.5f);
    processor.parameters.state.setProperty ("trackName", "Violas", nullptr);

    for (const auto& [what, blob] : refusedBlobs)
    {
        SCOPED_TRACE (what);
        const auto before = observe (processor);
        finishWithin (kHostileInputDeadline, what, [&] { processor.setStateInformation (blob.getData(), (int) blob.getSize()); });
        EXPECT_TRUE (observe (processor) == before);
    }

    for (const auto& c : cases)
    {
        if (c.outcome != HostileOutcome::heldToLimits)
            continue;
        SCOPED_TRACE (c.what);
        const auto blob = containerOf (c.text);
        VelmoraProcessor target;
        target.prepareToPlay (48000.0, 128);
        // Twice, as when a project is reopened: a parameter whose value does
        // not change on the second load must still save what it uses.
        for (int load = 0; load < 2; ++load)
            finishWithin (kHostileInputDeadline, c.what, [&] { target.setStateInformation (blob.getData(), (int) blob.getSize()); });
        const auto used = observe (target);
        expectHeldToLimits (target, used);
        EXPECT_NEAR (used.values[(size_t) param::wet], 0.9f, 1.0e-6f);
        processBlocks (target, 4, 128);
        for (int i = 0; i < kNumParameters; ++i)
            EXPECT_TRUE (std::isfinite (target.getRawParameter (i)));
    }
}

// A character reference means what XML says it means, however it is padded:
// the state holds what expat reads, as one parser decides.
TEST (HostileStates, ReferencesAreReadAsXmlDefinesThem)
{
    VelmoraProcessor processor;
    const auto blob = containerOf ("<VelmoraState trackName=\"&#00000000000115;&#x00000000000073;-&#x1F3BB;&amp;&lt;\"/>");
    processor.setStateInformation (blob.getData(), (int) blob.getSize());
    EXPECT_EQ (observe (processor).trackName, "ss-\xf0\x9f\x8e\xbb&<");
}

namespace
{
// The state blob saved after restoring `blob` into a fresh instance.
juce::MemoryBlock resaved (const juce::MemoryBlock& blob)
{
    VelmoraProcessor processor;
    processor.setStateInformation (blob.getData(), (int) blob.getSize());
    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    return saved;
}

// Whatever a restore took comes back unchanged: saved, loaded into a fresh
// instance and saved again, byte for byte.
void expectSavedStateComesBack (VelmoraProcessor& processor)
{
    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    EXPECT_TRUE (resaved (saved) == saved);
}
} // namespace

// A property the product writes is taken in the form the product writes it,
// whatever the text: a switch is on or off, a number a number, a whole number
// an int, a colour eight digits, a text no longer than the product makes it.
// A text that states no value of its form ("", "abc", a colour with no digit)
// or a number beyond its form (a whole number beyond an int, which reading it
// as an int wraps to another number; a colour beyond 32 bits) is left out, so
// that its reader takes its default, and nothing blank or wrapped is saved back.
TEST (HostileStates, PropertiesAreHeldToTheFormsTheProductWrites)
{
    const auto digits = std::string (5000, '9');
    const auto longName = std::string (300, 'h');
    const char* const missing = "(missing)";
    const char* const some = "(some short text)";
    enum class On { root, layout, row };
    struct Case { On element; const char* attribute; std::string text; const char* saved; };
    const Case cases[] {
        { On::root,   "snapGrid",          digits,         "1" },
        { On::root,   "topView",           "true",         "1" },
        { On::root,   "liveView",          "no",           "0" },
        { On::root,   "liveView",          "abc",          missing },
        { On::root,   "liveView",          "4294967296",   "1" }, // an int reading wraps it to 0
        { On::root,   "spatialFields",     "",             missing },
        { On::root,   "venuePreset",       "2.7",          "2" },
        { On::root,   "venuePreset",       " 3 ",          "3" },
        { On::root,   "venuePreset",       "99999999999",  missing },
        { On::root,   "venuePreset",       "-2147483649",  missing },
        { On::root,   "venuePreset",       "2147483647",   "2147483647" },
        { On::root,   "venuePreset",       digits,         missing },
        { On::root,   "venuePreset",       "",             missing },
        { On::root,   "venuePreset",       "2 rooms",      missing },
        { On::root,   "instrumentArtwork", "4294967299",   "-1" }, // the registry's default, not 3
        { On::root,   "instrumentArtwork", "abc",          "-1" },
        { On::root,   "instrumentArtwork", "99",           "15" }, // the registry holds it to its range
        { On::root,   "cameraYaw",         "0.25",         "0.25" },
        { On::root,   "cameraYaw",         "nan",          missing },
        { On::root,   "cameraYaw",         "abc",          missing },
        { On::root,   "cameraYaw",         "",             missing },
        { On::root,   "cameraElevation",   "1e400",        missing },
        { On::root,   "cameraElevation",   "-2.5e-1",      "-0.25" },
        { On::root,   "trackColour",       "FFD6BC86",     "ffd6bc86" },
        { On::root,   "trackColour",       " ff123456 ",   "ff123456" },
        { On::root,   "trackColour",       "0",            "0" }, // transparent black, as the product writes it
        { On::root,   "trackColour",       "zzz",          "ffd6bc86" }, // the default, not transparent black
        { On::root,   "trackColour",       "",             "ffd6bc86" },
        { On::root,   "trackColour",       "ff12 3456",    "ffd6bc86" },
        { On::root,   "trackColour",       "1ff123456",    "ffd6bc86" }, // beyond 32 bits, which reading cuts to ff123456
        { On::root,   "trackColour",       "00ff123456",   "ff123456" },
        { On::root,   "hostTrackColour",   digits,         missing },
        { On::root,   "hostTrackColour",   "zzz",          missing },
        { On::row,    "colour",            "zzz",          missing },
        { On::row,    "colour",            "red",          missing }, // not the colour "ed"
        { On::row,    "colour",            "ff336699",     "ff336699" },
        { On::root,   "hostTrackName",     longName,       some },
        { On::layout, "selected",          "4294967298",   missing },
        { On::layout, "selected",          "x",            missing },
        { On::layout, "selected",          "3",            "3" },
        { On::row,    "family",            "4294967297",   missing },
        { On::row,    "family",            "2",            "2" },
        { On::row,    "artwork",           "-4294967295",  missing },
        { On::row,    "artwork",           "",             missing },
        { On::row,    "colourIndex",       "99999999999",  missing },
        { On::row,    "hidden",            "maybe",        missing },
        { On::row,    "x",                 "0.5abc",       missing },
        { On::row,    "depth",             "+.5",          "0.5" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.attribute) + "=" + c.text.substr (0, 20));
        const auto attribute = " " + std::string (c.attribute) + "=\"" + c.text + "\"";
        const auto text = c.element == On::root   ? "<VelmoraState" + attribute + "/>"
                        : c.element == On::layout ? "<VelmoraState><StageLayout" + attribute + "/></VelmoraState>"
                                                  : "<VelmoraState><StageLayout><Instrument id=\"r\"" + attribute
                                                        + "/></StageLayout></VelmoraState>";
        VelmoraProcessor processor;
        const auto blob = containerOf (text);
        processor.setStateInformation (blob.getData(), (int) blob.getSize());

        const auto saved = savedXml (processor);
        ASSERT_NE (saved, nullptr);
        expectOnlyWhatTheProductWrites (*saved);
        const auto* layout = saved->getChildByName ("StageLayout");
        const auto* element = c.element == On::root ? saved.get()
                            : c.element == On::layout ? layout
                            : layout != nullptr ? layout->getChildByName ("Instrument") : nullptr;
        ASSERT_NE (element, nullptr);
        if (c.saved == missing)
            EXPECT_FALSE (element->hasAttribute (c.attribute)) << element->getStringAttribute (c.attribute);
        else if (c.saved == some)
            EXPECT_TRUE (element->hasAttribute (c.attribute));
        else
            EXPECT_EQ (element->getStringAttribute (c.attribute), juce::String (c.saved));
        expectSavedStateComesBack (processor);
    }
}

// A parameter value that states no number takes the parameter's default, as
// a missing one does, not 0; one beyond the range is held to it.
TEST (HostileStates, ParameterValuesThatStateNoNumberTakeTheDefault)
{
    struct Case { int index; const char* text; float expected; };
    const Case cases[] {
        { param::wet,      "",          0.35f },
        { param::wet,      "abc",       0.35f },
        { param::wet,      " ",         0.35f },
        { param::wet,      "0.5abc",    0.35f },
        { param::wet,      "nan",       0.35f },
        { param::wet,      "0x1p-1",    0.35f },
        { param::wet,      "1e",        0.35f },
        { param::wet,      "-",         0.35f },
        { param::wet,      ".",         0.35f },
        { param::wet,      " 0.5 ",     0.5f },
        { param::wet,      "5e-1",      0.5f },
        { param::wet,      "+.5",       0.5f },
        { param::wet,      "7",         1.0f },
        { param::group,    "abc",       1.0f },
        { param::group,    "99999999999", 16.0f },
        { param::decay,    "",          2.2f },
        { param::x,        "left",      -0.65f },
        { param::maxRE,    "yes",       1.0f },
        { param::lfeGain,  "",          -60.0f },
    };

    for (const auto& c : cases)
    {
        const auto id = std::string (ParameterTable[(size_t) c.index].id);
        SCOPED_TRACE (id + "=\"" + c.text + "\"");
        VelmoraProcessor processor;
        processor.setParameterByIndex (c.index, ParameterTable[(size_t) c.index].maximum * 0.5f);
        const auto blob = containerOf ("<VelmoraState><PARAM id=\"" + id + "\" value=\"" + c.text + "\"/></VelmoraState>");
        processor.setStateInformation (blob.getData(), (int) blob.getSize());

        EXPECT_FLOAT_EQ (processor.getRawParameter (c.index), c.expected);
        expectSavedStateComesBack (processor);
    }
}
