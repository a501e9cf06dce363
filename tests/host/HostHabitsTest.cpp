// Other hosts' habits, each a short sequence of host calls in an order VST3
// allows: after rate and layout changes, undo, a response file changed or
// broken on disk, bypass while a response loads, an export still plays what
// the last state names from its first block; and the group's silence follows
// the solo parameters while tracks are suspended, deactivated, flushed,
// edited on the controller, moved to another group or let go of.
#include "SdkHostBlocks.h"
#include "SdkHostStates.h"
#include "engine/ParameterTable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace velmora;
using namespace velmora::test;
using namespace Steinberg::Vst;
using Steinberg::int32;

namespace
{
using Changes = std::vector<SdkHostedPlugin::ParameterChange>;

double normalised (int index, float value)
{
    const auto& spec = ParameterTable[(size_t) index];
    return (value - spec.minimum) / (spec.maximum - spec.minimum);
}

// Response files in a folder of their own, deleted with the object.
struct Folder
{
    Folder() { std::filesystem::create_directories (path); }
    ~Folder()
    {
        std::error_code ignored;
        std::filesystem::remove_all (path, ignored);
    }
    std::string file (const std::string& name) const { return (path / name).string(); }

    const std::filesystem::path path = std::filesystem::temp_directory_path()
                                     / ("velmora-habits-" + std::to_string (std::random_device {}()));
};

enum class Heard { left, right, room, dry };

// One stereo track as a host drives it; renders take noise and measure each
// side after the first 20 ms (the 5 ms glides done).
struct Track
{
    Track() { EXPECT_TRUE (plugin.isLoaded()); }

    void start (double newRate, int32 newMode)
    {
        rate = newRate;
        mode = newMode;
        EXPECT_TRUE (plugin.start (rate, block, mode));
    }

    // Its current state naming a response (none: empty) with "Use imported
    // IR" as given, and the room's mix off so that a response plays alone.
    std::vector<char> stateNaming (const std::string& path, bool useIR, bool bypass = false)
    {
        auto xml = withImpulsePath (stateXml (plugin.state()), path);
        for (const auto& [id, value] : { std::pair<const char*, const char*> { "wet", "1.0" }, { "globalWet", "0.0" },
                                         { "mode", "0.0" }, { "predelay", "0.0" }, { "wetLow", "0.0" }, { "wetHigh", "0.0" } })
            xml = withParamValue (xml, id, value);
        xml = withParamValue (xml, "useIR", useIR ? "1.0" : "0.0");
        xml = withParamValue (xml, "bypass", bypass ? "1.0" : "0.0");
        return withStateXml (plugin.state(), xml);
    }

    void restore (const std::vector<char>& state) { EXPECT_EQ (plugin.restore (state), Steinberg::kResultOk); }

    std::pair<double, double> render (int32 blockMode)
    {
        BlockBuffers buffers (2, 2, block);
        std::minstd_rand random (3);
        std::uniform_real_distribution<float> noise (-0.5f, 0.5f);
        const auto total = (int) (0.08 * rate), from = (int) (0.02 * rate);
        double sums[2] {};
        for (int done = 0; done < total; done += block)
        {
            for (auto& channel : buffers.in)
                for (auto& x : channel)
                    x = noise (random);
            EXPECT_EQ (plugin.process (blockMode, buffers.inputs, buffers.outputs, block, {}), Steinberg::kResultTrue);
            for (size_t c = 0; c < 2; ++c)
                for (int i = std::max (0, from - done); i < block; ++i)
                    sums[c] += (double) buffers.out[c][(size_t) i] * buffers.out[c][(size_t) i];
        }
        return { std::sqrt (sums[0] / (total - from)), std::sqrt (sums[1] / (total - from)) };
    }

    // Some blocks on any layout, in the mode set up.
    void play (int outputs, int blocks)
    {
        BlockBuffers buffers (2, outputs, block);
        for (int i = 0; i < blocks; ++i)
            EXPECT_EQ (plugin.process (mode, buffers.inputs, buffers.outputs, block, {}), Steinberg::kResultTrue);
    }

    SdkHostedPlugin plugin { builtModule() };
    double rate = 48000.0;
    int32 mode = kRealtime;
    static constexpr int block = 512;
};

::testing::AssertionResult plays (std::pair<double, double> levels, Heard expected)
{
    const auto [l, r] = levels;
    const bool ok = expected == Heard::left    ? l > 0.01 && r < 0.05 * l
                  : expected == Heard::right ? r > 0.01 && l < 0.05 * r
                                             : l > 0.01 && r > 0.01; // the room or the dry input, on both sides
    if (ok)
        return ::testing::AssertionSuccess();
    const char* names[] = { "the left response", "the right response", "the room", "the dry input" };
    return ::testing::AssertionFailure() << "expected " << names[(int) expected] << ", heard left " << l << ", right " << r;
}
} // namespace

// Each row: the host's calls, then an offline render, whose first block must
// play what the track's last state names.
TEST (HostHabits, AnExportPlaysWhatTheLastStateNames)
{
    const Folder folder;
    const auto left = folder.file ("left.wav"), right = folder.file ("right.wav"), slow = folder.file ("right-44k.wav");
    writeClickResponse (left, Side::left, 48000.0);
    writeClickResponse (right, Side::right, 48000.0);
    writeClickResponse (slow, Side::right, 44100.0);

    struct Habit
    {
        const char* what;
        std::function<void (Track&)> calls;
        Heard heard;
    };
    const auto inUseThenRate = [&] (double newRate)
    {
        return [&, newRate] (Track& t)
        {
            t.start (48000.0, kRealtime);
            t.restore (t.stateNaming (left, true));
            t.play (2, 8);
            t.plugin.stop();
            t.start (newRate, kOffline);
        };
    };
    // A state naming a file of its own restored and rendered, the file
    // changed (or not), then the same state restored again.
    int files = 0;
    const auto restoredAgainAfter = [&] (std::function<void (const std::string&)> change)
    {
        return [&, change] (Track& t)
        {
            const auto file = folder.file ("changing-" + std::to_string (++files) + ".wav");
            writeClickResponse (file, Side::left, 48000.0);
            t.start (48000.0, kOffline);
            const auto state = t.stateNaming (file, true);
            t.restore (state);
            EXPECT_TRUE (plays (t.render (kOffline), Heard::left));
            change (file);
            t.restore (state);
        };
    };
    const Habit habits[] = {
        { "played in real time at 48 kHz, then rendered at 96 kHz", inUseThenRate (96000.0), Heard::left },
        { "played in real time at 48 kHz, then rendered at 44.1 kHz", inUseThenRate (44100.0), Heard::left },
        { "a 44.1 kHz response rendered at 48, then 88.2 kHz",
          [&] (Track& t)
          {
              t.restore (t.stateNaming (slow, true));
              t.start (48000.0, kOffline);
              EXPECT_TRUE (plays (t.render (kOffline), Heard::right));
              t.plugin.stop();
              t.start (88200.0, kOffline);
          },
          Heard::right },
        { "the same state restored twice", restoredAgainAfter ([] (const std::string&) {}), Heard::left },
        { "its file changed on disk, then the same state restored again",
          restoredAgainAfter ([] (const std::string& file) { writeClickResponse (file, Side::right, 48000.0); }), Heard::right },
        { "its file broken on disk, then the same state restored again",
          restoredAgainAfter ([] (const std::string& file) { std::ofstream (file, std::ios::trunc) << "no longer audio"; }),
          Heard::room },
        { "a preset load undone before any block",
          [&] (Track& t)
          {
              t.start (48000.0, kOffline);
              t.restore (t.stateNaming (left, true));
              EXPECT_TRUE (plays (t.render (kOffline), Heard::left));
              const auto before = t.plugin.state();
              t.restore (t.stateNaming (right, true));
              t.restore (before);
              EXPECT_EQ (t.plugin.state(), before);
          },
          Heard::left },
        { "in use on stereo, another restored on 5.1 during playback, back on stereo",
          [&] (Track& t)
          {
              t.start (48000.0, kRealtime);
              t.restore (t.stateNaming (left, true));
              t.play (2, 8);
              t.plugin.stop();
              ASSERT_EQ (t.plugin.setArrangements (SpeakerArr::kStereo, SpeakerArr::k51), Steinberg::kResultTrue);
              t.start (48000.0, kRealtime);
              t.restore (t.stateNaming (right, true));
              t.play (6, 8);
              t.plugin.stop();
              ASSERT_EQ (t.plugin.setArrangements (SpeakerArr::kStereo, SpeakerArr::kStereo), Steinberg::kResultTrue);
              t.start (48000.0, kOffline);
          },
          Heard::right },
        { "bypassed while the response loads, then bypass off",
          [&] (Track& t)
          {
              t.start (48000.0, kOffline);
              t.restore (t.stateNaming (left, true, true));
              EXPECT_TRUE (plays (t.render (kOffline), Heard::dry));
              t.plugin.flushParameters ({ { t.plugin.parameterId ("Bypass"), 0.0 } });
          },
          Heard::left },
    };

    for (const auto& habit : habits)
    {
        SCOPED_TRACE (habit.what);
        Track track;
        habit.calls (track);
        EXPECT_TRUE (plays (track.render (kOffline), habit.heard));
    }
}

// Two tracks of group 1 and one of group 2: the others of a soloed track's
// group are silent exactly while its solo holds and it is active, whether it
// processes or not, however the solo or the group reaches it.
TEST (HostHabits, SilenceFollowsSoloThroughSuspensionAndDeactivation)
{
    auto a = std::make_unique<SdkHostedPlugin> (builtModule());
    SdkHostedPlugin b (builtModule()), c (builtModule());
    const auto solo = b.parameterId ("Solo"), group = b.parameterId ("Scene group");
    const auto inGroup = [&] (float g) { return Changes { { group, normalised (param::group, g) } }; };
    for (auto* track : { a.get(), &b, &c })
        ASSERT_TRUE (track->start (48000.0, 512));
    c.flushParameters (inGroup (2.0f));

    // The last 5 ms of 50 ms of noise.
    std::minstd_rand random (5);
    std::uniform_real_distribution<float> noise (-0.5f, 0.5f);
    const auto playing = [&] (SdkHostedPlugin& track)
    {
        BlockBuffers buffers (2, 2, 480);
        double sum = 0.0;
        for (int i = 0; i < 5; ++i)
        {
            for (auto& channel : buffers.in)
                for (auto& x : channel)
                    x = noise (random);
            EXPECT_EQ (track.process (kRealtime, buffers.inputs, buffers.outputs, 480, {}), Steinberg::kResultTrue);
        }
        for (int k = 240; k < 480; ++k)
            sum += (double) buffers.out[0][(size_t) k] * buffers.out[0][(size_t) k];
        return std::sqrt (sum / 240) > 1.0e-3;
    };

    struct Step
    {
        const char* what;
        std::function<void()> call;
        bool bPlays, cPlays;
    };
    const Step steps[] = {
        { "A soloed in a block", [&] { BlockBuffers one (2, 2, 480); a->process (kRealtime, one.inputs, one.outputs, 480, { { solo, 1.0 } }); },
          false, true },
        { "A suspended: active, no processing", [&] { a->setProcessing (false); }, false, true },
        { "A un-soloed by a flush while suspended", [&] { a->flushParameters ({ { solo, 0.0 } }); }, true, true },
        { "A soloed by a flush while suspended", [&] { a->flushParameters ({ { solo, 1.0 } }); }, false, true },
        { "A deactivated", [&] { a->setActive (false); }, true, true },
        { "A flushed while inactive", [&] { a->flushParameters ({ { solo, 1.0 } }); }, true, true },
        { "A active again, not processing", [&] { a->setActive (true); }, false, true },
        { "A un-soloed on the controller", [&] { a->setParameterNormalized (solo, 0.0); }, true, true },
        { "A soloed on the controller", [&] { a->setParameterNormalized (solo, 1.0); }, false, true },
        { "A moved to group 2 on the controller", [&] { a->setParameterNormalized (group, normalised (param::group, 2.0f)); }, true, false },
        { "A moved back by a flush", [&] { a->flushParameters (inGroup (1.0f)); }, false, true },
        { "A let go of while active and soloed", [&] { a.reset(); }, true, true },
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        step.call();
        EXPECT_EQ (playing (b), step.bPlays);
        EXPECT_EQ (playing (c), step.cPlays);
    }
}
