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

// A property the product writes is taken in the form the product writes it,
// whatever the text: a switch is on or off, a number a number, a colour eight
// digits, a text no longer than the product makes it.
TEST (HostileStates, PropertiesAreHeldToTheFormsTheProductWrites)
{
    const auto digits = std::string (5000, '9');
    const auto longName = std::string (300, 'h');
    struct Case { const char* attribute; std::string text; const char* saved; };
    const Case cases[] {
        { "snapGrid",        digits,        "1" },
        { "topView",         "true",        "1" },
        { "liveView",        "no",          "0" },
        { "venuePreset",     "2.7",         "2" },
        { "venuePreset",     digits,        nullptr }, // some whole number; checked for length below
        { "cameraYaw",       "0.25",        "0.25" },
        { "cameraYaw",       "nan",         "" },
        { "cameraElevation", "1e400",       "" },
        { "trackColour",     "FFD6BC86",    "ffd6bc86" },
        { "hostTrackColour", digits,        nullptr },
        { "hostTrackName",   longName,      nullptr },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.attribute) + "=" + c.text.substr (0, 20));
        VelmoraProcessor processor;
        const auto blob = containerOf ("<VelmoraState " + std::string (c.attribute) + "=\"" + c.text + "\"/>");
        processor.setStateInformation (blob.getData(), (int) blob.getSize());

        const auto saved = savedXml (processor);
        ASSERT_NE (saved, nullptr);
        expectOnlyWhatTheProductWrites (*saved);
        if (c.saved != nullptr)
            EXPECT_EQ (saved->getStringAttribute (c.attribute), c.saved);
        else
            EXPECT_TRUE (saved->hasAttribute (c.attribute));
    }
}
