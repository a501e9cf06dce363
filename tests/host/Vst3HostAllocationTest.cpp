#include "HostState.h"
#include "HostedPlugin.h"
#include "engine/ParameterTable.h"
#include "support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

using namespace velmora;
using namespace velmora::test;

namespace
{

void setRealValue (juce::AudioPluginInstance& plugin, int index, float value)
{
    const auto& spec = ParameterTable[(size_t) index];
    plugin.getParameters()[index]->setValue ((value - spec.minimum) / (spec.maximum - spec.minimum));
}

// Restores a state naming the response, with "Use imported IR" on, as a project reload does.
void loadResponse (juce::AudioPluginInstance& plugin, const juce::File& response)
{
    juce::MemoryBlock saved;
    plugin.getStateInformation (saved);
    ComponentState state (saved);
    ASSERT_NE (state.xml, nullptr);
    auto edited = *state.xml;
    edited.setAttribute ("impulsePath", response.getFullPathName());
    paramElement (edited, "useIR")->setAttribute ("value", 1.0);
    const auto blob = state.withXml (edited);
    plugin.setStateInformation (blob.getData(), (int) blob.getSize());
}

} // namespace

// The host's counting allocation functions see every allocation on this
// thread, the module's included (its calls resolve to the executable's
// definitions). Each counted block carries parameter changes: the host sends
// the values set before it in that block's process data.
TEST (Vst3HostAllocation, ProcessCallsAllocateNothingAfterTheFirstBlocks)
{
   #ifdef _WIN32
    GTEST_SKIP() << "A Windows module allocates through its own C runtime, which the host's counter cannot replace";
   #endif
    using CS = juce::AudioChannelSet;
    const auto folder = juce::File::createTempFile ("velmora-alloc");
    folder.createDirectory();
    const auto response = writeImpulse (folder.getChildFile ("room.wav"));

    struct Case { const char* name; CS output; bool soloed; bool withResponse; };
    const Case cases[] = {
        { "stereo", CS::stereo(), false, false },
        { "5.1", CS::create5point1(), false, false },
        { "9.1.6", CS::create9point1point6(), false, false },
        { "HOA3", CS::ambisonic (3), false, false },
        { "soloed", CS::stereo(), true, false },
        { "soloed 9.1.6", CS::create9point1point6(), true, false },
        { "imported response", CS::stereo(), false, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        HostedPlugin host;
        ASSERT_NE (host.instance, nullptr);
        auto& plugin = *host.instance;
        ASSERT_TRUE (setLayout (plugin, CS::stereo(), c.output));
        prepare (plugin);
        if (c.withResponse)
            loadResponse (plugin, response);
        if (c.soloed)
            setRealValue (plugin, param::solo, 1.0f);

        // With a response, a twin without one is fed the same blocks: the
        // processing is deterministic, so the two differ only where the
        // convolution is in use.
        std::unique_ptr<HostedPlugin> twin;
        if (c.withResponse)
        {
            twin = std::make_unique<HostedPlugin>();
            ASSERT_NE (twin->instance, nullptr);
            ASSERT_TRUE (setLayout (*twin->instance, CS::stereo(), c.output));
            prepare (*twin->instance);
        }

        juce::AudioBuffer<float> buffer (plugin.getTotalNumOutputChannels(), 512);
        juce::AudioBuffer<float> twinBuffer (buffer.getNumChannels(), buffer.getNumSamples());
        juce::MidiBuffer midi;
        auto fill = [] (juce::AudioBuffer<float>& b)
        {
            b.clear();
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < b.getNumSamples(); ++i)
                    b.setSample (ch, i, (float) ((i * 7 + ch * 3) % 13) / 13.0f - 0.5f);
        };
        auto differsFromTwin = [&]
        {
            fill (twinBuffer);
            twin->instance->processBlock (twinBuffer, midi);
            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    if (std::abs (buffer.getSample (ch, i) - twinBuffer.getSample (ch, i)) > 1.0e-4f)
                        return true;
            return false;
        };

        // The first blocks take over the response; the convolution builds it
        // in the background and takes it over while processing.
        for (int b = 0; b < 8; ++b)
        {
            fill (buffer);
            plugin.processBlock (buffer, midi);
            if (c.withResponse)
                differsFromTwin();
        }
        if (c.withResponse)
        {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (10);
            for (bool inUse = false; ! inUse;)
            {
                ASSERT_LT (std::chrono::steady_clock::now(), deadline) << "the response never came into use";
                std::this_thread::sleep_for (std::chrono::milliseconds (2));
                fill (buffer);
                plugin.processBlock (buffer, midi);
                inUse = differsFromTwin();
            }
        }

        std::size_t allocations = 0;
        int blocksWithoutResponse = 0;
        for (int b = 0; b < 200; ++b)
        {
            auto setParameters = [b] (juce::AudioPluginInstance& p)
            {
                setRealValue (p, param::x, b % 2 == 0 ? -0.5f : 0.5f);
                setRealValue (p, param::depth, b % 3 == 0 ? 0.2f : 0.6f);
                setRealValue (p, param::fieldYaw, (float) (b % 90));
                setRealValue (p, param::wet, b % 2 == 0 ? 0.3f : 0.5f);
            };
            fill (buffer);
            setParameters (plugin);

            {
                ScopedAllocationCounter counter;
                plugin.processBlock (buffer, midi);
                allocations += counter.count();
            }

            if (c.withResponse)
            {
                setParameters (*twin->instance);
                if (! differsFromTwin())
                    ++blocksWithoutResponse;
            }
        }
        EXPECT_EQ (allocations, 0u);
        EXPECT_EQ (blocksWithoutResponse, 0) << "counted blocks sounded as if no response were loaded";

        if (c.withResponse)
        {
            // A response that failed to load would have switched "Use imported IR" off.
            juce::MemoryBlock saved;
            plugin.getStateInformation (saved);
            ComponentState state (saved);
            ASSERT_NE (state.xml, nullptr);
            EXPECT_EQ (paramElement (*state.xml, "useIR")->getDoubleAttribute ("value"), 1.0);
        }
        plugin.releaseResources();
    }
    folder.deleteRecursively();
}
