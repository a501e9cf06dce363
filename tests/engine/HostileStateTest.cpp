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
