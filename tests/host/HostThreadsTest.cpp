// A host none of whose threads is the framework's message thread: on Linux
// the wrapper runs a message thread of its own until an editor opens, as in
// Ardour's headless sessions and in every host before the editor is shown.
// Several instances, each with an audio thread that processes with
// automation, while host threads save, restore, automate through the
// controller, report track names and change layouts, all at once. As VST3
// asks, a host's calls to one instance's component and controller come one at
// a time (here from whichever host thread takes them), and a layout change
// waits for that instance's processing to stop; different instances go on
// entirely at once. The ThreadSanitizer build runs it too.
#include "SdkHostBlocks.h"
#include "engine/ParameterTable.h"
#include "support/Deadline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <mutex>
#include <random>
#include <thread>

using namespace velmora;
using namespace velmora::test;
using namespace Steinberg::Vst;

namespace
{

struct Layout
{
    SpeakerArrangement input, output;
};

const Layout layouts[] = {
    { SpeakerArr::kStereo, SpeakerArr::kStereo },
    { SpeakerArr::kStereo, SpeakerArr::k51 },
    { SpeakerArr::kStereo, SpeakerArr::kAmbi3rdOrderACN },
    { SpeakerArr::kMono, k91_6_Wide },
    { SpeakerArr::kMono, SpeakerArr::kStereo },
};

// Below the ctest limit of the case in each build (30 s, ten times that
// under ThreadSanitizer), so that a deadlock fails by itself.
#ifdef __SANITIZE_THREAD__
constexpr std::chrono::seconds deadline { 240 };
#else
constexpr std::chrono::seconds deadline { 25 };
#endif

constexpr int block = 256;
constexpr int maxChannels = 16;

// Parameters a host's automation lanes move; none silences or bypasses.
constexpr int automated[] = { param::x, param::depth, param::wet, param::yaw, param::micYaw, param::decay };

struct Instance
{
    explicit Instance (int index) : random ((unsigned) index + 1)
    {
        for (const int p : automated)
            automatedIds.push_back (plugin.parameterId (ParameterTable[(size_t) p].name));
    }

    bool start (const Layout& newLayout)
    {
        if (plugin.setArrangements (newLayout.input, newLayout.output) != Steinberg::kResultTrue)
            return false;
        layout = newLayout;
        return plugin.start (48000.0, block);
    }

    // One block on the audio thread: noise in, one automation point per lane.
    bool processBlock()
    {
        const std::lock_guard lock (processing);
        std::uniform_real_distribution<float> noise (-0.5f, 0.5f);
        std::uniform_real_distribution<double> value (0.0, 1.0);
        for (auto& channel : buffers.in)
            std::generate (channel.begin(), channel.end(), [&] { return noise (random); });

        std::vector<SdkHostedPlugin::ParameterChange> changes;
        for (const auto id : automatedIds)
            changes.emplace_back (id, value (random));

        const std::vector<float*> inputs (buffers.inputs.begin(), buffers.inputs.begin() + countSpeakers (layout.input));
        const std::vector<float*> outputs (buffers.outputs.begin(), buffers.outputs.begin() + countSpeakers (layout.output));
        if (plugin.process (inputs, outputs, block, changes) != Steinberg::kResultOk)
            return false;
        return std::all_of (outputs.begin(), outputs.end(), [] (const float* channel)
                            { return std::all_of (channel, channel + block, [] (float x) { return std::isfinite (x); }); });
    }

    // A layout change as hosts make one: processing stopped, the plug-in
    // deactivated, the new arrangement, set up and activated again.
    bool changeLayout (const Layout& newLayout)
    {
        const std::lock_guard lock (processing);
        plugin.stop();
        return start (newLayout);
    }

    SdkHostedPlugin plugin { builtModule() };
    std::vector<ParamID> automatedIds;
    std::mutex uiCalls;    // one call at a time to the component and the controller
    std::mutex processing; // held by the audio thread for each block
    Layout layout {};
    BlockBuffers buffers { 2, maxChannels, block };
    std::minstd_rand random;
};

} // namespace

TEST (HostThreads, SavesRestoresAutomationAndLayoutChangesAtOnceOnSeveralInstances)
{
   #ifdef _WIN32
    GTEST_SKIP() << "On Windows the framework's message thread is the host's thread that loaded the module, here the "
                    "test's own, which waits for the others: the track reports handed to it would never arrive";
   #endif
    constexpr int numInstances = 3, numHostThreads = 4, actionsPerHostThread = 150, minBlocks = 60;

    finishWithin (deadline, "host threads", [&]
    {
        std::vector<std::unique_ptr<Instance>> instances;
        for (int i = 0; i < numInstances; ++i)
        {
            instances.push_back (std::make_unique<Instance> (i));
            ASSERT_TRUE (instances.back()->plugin.isLoaded());
            ASSERT_TRUE (instances.back()->start (layouts[0]));
        }

        // States saved by any host thread, restored into any instance.
        std::mutex savedLock;
        std::vector<std::vector<char>> saved { instances[0]->plugin.state() };

        std::atomic<bool> hostDone { false };
        std::atomic<int> failures { 0 };

        std::vector<std::thread> threads;
        for (auto& instance : instances)
            threads.emplace_back ([&, self = instance.get()]
            {
                for (int blocks = 0; blocks < minBlocks || ! hostDone.load(); ++blocks)
                    if (! self->processBlock())
                        ++failures;
            });

        for (int t = 0; t < numHostThreads; ++t)
            threads.emplace_back ([&, t]
            {
                std::minstd_rand random ((unsigned) t + 100);
                for (int a = 0; a < actionsPerHostThread; ++a)
                {
                    auto& instance = *instances[random() % instances.size()];
                    const std::lock_guard lock (instance.uiCalls);
                    switch (random() % 5)
                    {
                        case 0:
                        {
                            auto state = instance.plugin.state();
                            if (state.empty())
                                ++failures;
                            const std::lock_guard savedGuard (savedLock);
                            saved.push_back (std::move (state));
                            break;
                        }
                        case 1:
                        {
                            std::vector<char> state;
                            {
                                const std::lock_guard savedGuard (savedLock);
                                state = saved[random() % saved.size()];
                            }
                            if (instance.plugin.restore (state) != Steinberg::kResultOk)
                                ++failures;
                            break;
                        }
                        case 2:
                            for (const auto id : instance.automatedIds)
                                instance.plugin.setParameterNormalized (id, (double) (random() % 1000) / 999.0);
                            break;
                        case 3:
                            instance.plugin.reportTrack ("Host " + std::to_string (t) + " " + std::to_string (a),
                                                         0xff000000u | (Steinberg::uint32) random());
                            break;
                        default:
                            if (! instance.changeLayout (layouts[random() % std::size (layouts)]))
                                ++failures;
                            break;
                    }
                }
            });

        for (int t = numInstances; t < (int) threads.size(); ++t)
            threads[(size_t) t].join();
        hostDone = true;
        for (int t = 0; t < numInstances; ++t)
            threads[(size_t) t].join();

        EXPECT_EQ (failures.load(), 0);

        // Each instance's last report reaches it.
        for (size_t i = 0; i < instances.size(); ++i)
        {
            const auto name = "Last " + std::to_string (i);
            ASSERT_EQ (instances[i]->plugin.reportTrack (name, 0xff336699u), Steinberg::kResultOk);
            const auto expected = "hostTrackName=\"" + name + "\"";
            const auto until = std::chrono::steady_clock::now() + deadline / 2;
            while (true)
            {
                const auto state = instances[i]->plugin.state();
                if (std::search (state.begin(), state.end(), expected.begin(), expected.end()) != state.end())
                    break;
                ASSERT_LT (std::chrono::steady_clock::now(), until) << name << " never arrived";
                std::this_thread::yield();
            }
        }
    });
}

// A host reports the track from a thread of its own (not the framework's
// message thread) and removes the instance at once: the wrapper hands such
// reports over to its message thread, which here, left behind by other host
// threads that have just reported to instances of their own, takes them after
// the instance has gone. Releasing the component waits for the message
// thread, and so for what was handed over before; the controller, released
// last, does not. Under AddressSanitizer a report reaching the deleted
// instance fails the test; a later instance's report is waited for, so that
// every report handed over before it has been taken.
TEST (HostThreads, TrackReportsHandedOverJustBeforeTheInstanceGoes)
{
    struct Case
    {
        const char* name;
        bool componentFirst; // the component released before the reports
    };
    const Case cases[] { { "both released after the reports", false },
                         { "the component released first, the controller after the reports", true } };
    constexpr int busyThreads = 3, busyReports = 2000, rounds = 2, reportsPerRound = 50;

    finishWithin (deadline, "reports before removal", [&]
    {
        std::vector<std::unique_ptr<SdkHostedPlugin>> busyInstances;
        for (int t = 0; t < busyThreads; ++t)
            busyInstances.push_back (std::make_unique<SdkHostedPlugin> (builtModule()));

        std::atomic<int> failures { 0 };
        for (const auto& c : cases)
            for (int round = 0; round < rounds; ++round)
            {
                SCOPED_TRACE (c.name);
                SdkHostedPlugin plugin (builtModule());
                ASSERT_TRUE (plugin.isLoaded());
                if (c.componentFirst)
                    plugin.releaseComponent();

                std::vector<std::thread> busy;
                for (int t = 0; t < busyThreads; ++t)
                    busy.emplace_back ([&, t]
                    {
                        for (int i = 0; i < busyReports; ++i)
                            if (busyInstances[(size_t) t]->reportTrack ("Busy " + std::to_string (i), 0xff000000u) != Steinberg::kResultOk)
                                ++failures;
                    });
                for (auto& thread : busy)
                    thread.join();

                for (int i = 0; i < reportsPerRound; ++i)
                    ASSERT_EQ (plugin.reportTrack ("Track " + std::to_string (i), 0xff336699u), Steinberg::kResultOk);
            }
        EXPECT_EQ (failures.load(), 0);

        SdkHostedPlugin last (builtModule());
        ASSERT_EQ (last.reportTrack ("Last", 0xff336699u), Steinberg::kResultOk);
        const std::string expected = "hostTrackName=\"Last\"";
        const auto until = std::chrono::steady_clock::now() + deadline / 2;
        for (;;)
        {
            const auto state = last.state();
            if (std::search (state.begin(), state.end(), expected.begin(), expected.end()) != state.end())
                break;
            ASSERT_LT (std::chrono::steady_clock::now(), until) << "the last report never arrived";
            std::this_thread::yield();
        }
    });
}
