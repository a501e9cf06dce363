#include "SdkHostBlocks.h"
#include "engine/ParameterTable.h"
#include "support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

using namespace velmora;
using namespace velmora::test;
using namespace Steinberg::Vst;

namespace
{

struct Direction
{
    float azimuth;   // degrees, positive to the left
    float elevation; // degrees
    bool isLfe = false;
};

constexpr Direction lfe { 0, 0, true };

// Where each channel's speaker stands, in the arrangement's channel order (the
// order of the speaker bits). As the framework maps them, the ITU 9.1.6 has its
// L/R pair outside (±60) and Lc/Rc at ±30; the wide one has L/R at ±30 and
// Lw/Rw at ±60. Beside side speakers, Ls/Rs are rear ones.
struct Layout
{
    const char* name;
    SpeakerArrangement arrangement;
    std::vector<Direction> speakers;
};

const std::vector<Direction> fourTops { { 45, 45 }, { -45, 45 }, { 135, 45 }, { -135, 45 } };
const std::vector<Direction> sixTops { { 45, 45 }, { -45, 45 }, { 135, 45 }, { -135, 45 }, { 90, 45 }, { -90, 45 } };

std::vector<Direction> join (std::vector<Direction> a, const std::vector<Direction>& b)
{
    a.insert (a.end(), b.begin(), b.end());
    return a;
}

const std::vector<Layout>& speakerLayouts()
{
    static const std::vector<Layout> layouts {
        { "stereo", SpeakerArr::kStereo, { { 30, 0 }, { -30, 0 } } },
        { "5.1", SpeakerArr::k51, { { 30, 0 }, { -30, 0 }, { 0, 0 }, lfe, { 110, 0 }, { -110, 0 } } },
        { "7.1", SpeakerArr::k71Music, { { 30, 0 }, { -30, 0 }, { 0, 0 }, lfe, { 150, 0 }, { -150, 0 }, { 90, 0 }, { -90, 0 } } },
        { "5.1.4", SpeakerArr::k51_4, join ({ { 30, 0 }, { -30, 0 }, { 0, 0 }, lfe, { 110, 0 }, { -110, 0 } }, fourTops) },
        { "7.1.4", SpeakerArr::k71_4,
          join ({ { 30, 0 }, { -30, 0 }, { 0, 0 }, lfe, { 150, 0 }, { -150, 0 }, { 90, 0 }, { -90, 0 } }, fourTops) },
        { "7.1.6", SpeakerArr::k71_6,
          join ({ { 30, 0 }, { -30, 0 }, { 0, 0 }, lfe, { 150, 0 }, { -150, 0 }, { 90, 0 }, { -90, 0 } }, sixTops) },
        { "9.1.6 ITU", SpeakerArr::k91_6,
          join ({ { 60, 0 }, { -60, 0 }, { 0, 0 }, lfe, { 150, 0 }, { -150, 0 }, { 30, 0 }, { -30, 0 }, { 90, 0 }, { -90, 0 } },
                sixTops) },
        { "9.1.6 wide", k91_6_Wide,
          join (join ({ { 30, 0 }, { -30, 0 }, { 0, 0 }, lfe, { 150, 0 }, { -150, 0 }, { 90, 0 }, { -90, 0 } }, sixTops),
                { { 60, 0 }, { -60, 0 } }) },
    };
    return layouts;
}

double normalised (int index, float realValue)
{
    const auto& spec = ParameterTable[(size_t) index];
    return (realValue - spec.minimum) / (spec.maximum - spec.minimum);
}

// A dry source one metre in front of the microphone, raised to the elevation
// and the microphone turned so that the source sits at the azimuth.
std::vector<SdkHostedPlugin::ParameterChange> placeSource (const SdkHostedPlugin& plugin, Direction direction)
{
    const float distance = 1.0f; // depth 0 puts the source 1 m ahead of the microphone
    const float micHeight = ParameterTable[param::micZ].defaultValue;
    const float pi = 3.14159265f;
    const std::pair<int, float> values[] = {
        { param::x, 0.0f },
        { param::depth, 0.0f },
        { param::width, 0.0f },
        { param::wet, 0.0f },
        { param::height, micHeight + distance * std::tan (direction.elevation * pi / 180.0f) },
        { param::micYaw, -direction.azimuth },
    };

    std::vector<SdkHostedPlugin::ParameterChange> changes;
    for (const auto& [index, value] : values)
        changes.emplace_back (plugin.parameterId (ParameterTable[(size_t) index].name), normalised (index, value));
    return changes;
}

// Feeds noise for a while with the changes sent in the first block; the RMS
// of each output channel over the last blocks.
std::vector<double> renderLevels (SdkHostedPlugin& plugin, int numInputs, int numOutputs,
                                  const std::vector<SdkHostedPlugin::ParameterChange>& changes)
{
    constexpr int block = 512, blocks = 24, measured = 8;
    BlockBuffers buffers (numInputs, numOutputs, block);

    std::minstd_rand random (11);
    std::uniform_real_distribution<float> noise (-0.5f, 0.5f);
    std::vector<double> sums ((size_t) numOutputs, 0.0);
    for (int b = 0; b < blocks; ++b)
    {
        for (auto& channel : buffers.in)
            std::generate (channel.begin(), channel.end(), [&] { return noise (random); });
        EXPECT_EQ (plugin.process (buffers.inputs, buffers.outputs, block, b == 0 ? changes : std::vector<SdkHostedPlugin::ParameterChange> {}),
                   Steinberg::kResultOk);
        if (b < blocks - measured)
            continue;
        for (size_t ch = 0; ch < sums.size(); ++ch)
            for (float x : buffers.out[ch])
                sums[ch] += (double) x * x;
    }

    for (auto& sum : sums)
        sum = std::sqrt (sum / (block * measured));
    return sums;
}

} // namespace

TEST (Vst3SdkHost, LoadsTheBuiltModule)
{
    SdkHostedPlugin plugin (builtModule());
    ASSERT_TRUE (plugin.isLoaded()) << builtModule();
    for (const auto& spec : ParameterTable)
        EXPECT_NE (plugin.parameterId (spec.name), (ParamID) -1) << spec.name;
}

TEST (Vst3SdkHost, AcceptsAndRefusesSpeakerArrangements)
{
    struct Case { const char* name; SpeakerArrangement input, output; bool accepted; };
    const Case cases[] = {
        { "stereo", SpeakerArr::kStereo, SpeakerArr::kStereo, true },
        { "mono in", SpeakerArr::kMono, SpeakerArr::kStereo, true },
        { "5.1", SpeakerArr::kStereo, SpeakerArr::k51, true },
        { "7.1", SpeakerArr::kStereo, SpeakerArr::k71Music, true },
        { "5.1.4", SpeakerArr::kStereo, SpeakerArr::k51_4, true },
        { "7.1.4", SpeakerArr::kStereo, SpeakerArr::k71_4, true },
        { "7.1.6", SpeakerArr::kStereo, SpeakerArr::k71_6, true },
        { "9.1.6 ITU", SpeakerArr::kStereo, SpeakerArr::k91_6, true },
        { "9.1.6 wide", SpeakerArr::kStereo, k91_6_Wide, true },
        { "9.1.6 wide, mono in", SpeakerArr::kMono, k91_6_Wide, true },
        { "HOA3", SpeakerArr::kStereo, SpeakerArr::kAmbi3rdOrderACN, true },
        { "mono out", SpeakerArr::kStereo, SpeakerArr::kMono, false },
        { "5.0", SpeakerArr::kStereo, SpeakerArr::k50, false },
        { "quad", SpeakerArr::kStereo, SpeakerArr::k40Music, false },
        { "7.1 cine", SpeakerArr::kStereo, SpeakerArr::k71Cine, false },
        { "9.1.4", SpeakerArr::kStereo, SpeakerArr::k91_4, false },
        { "9.0.6", SpeakerArr::kStereo, SpeakerArr::k90_6, false },
        { "9.0.6 wide", SpeakerArr::kStereo, k91_6_Wide & ~kSpeakerLfe, false },
        { "FOA", SpeakerArr::kStereo, SpeakerArr::kAmbi1stOrderACN, false },
        { "5.1 in", SpeakerArr::k51, SpeakerArr::kStereo, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SdkHostedPlugin plugin (builtModule());
        ASSERT_TRUE (plugin.isLoaded());
        EXPECT_EQ (plugin.setArrangements (c.input, c.output), c.accepted ? Steinberg::kResultTrue : Steinberg::kResultFalse);
        if (! c.accepted)
            continue;

        // The host reads back what it asked for, and processing starts on it.
        EXPECT_EQ (plugin.busArrangement (kInput), c.input);
        EXPECT_EQ (plugin.busArrangement (kOutput), c.output);
        ASSERT_TRUE (plugin.start (48000.0, 512));
        EXPECT_EQ (plugin.busArrangement (kOutput), c.output);
        const auto levels = renderLevels (plugin, countSpeakers (c.input), countSpeakers (c.output), {});
        EXPECT_GT (*std::max_element (levels.begin(), levels.end()), 1.0e-3);
    }
}

TEST (Vst3SdkHost, EachSpeakerIsLoudestForASourceInItsDirection)
{
    for (const auto& layout : speakerLayouts())
    {
        SCOPED_TRACE (layout.name);
        SdkHostedPlugin plugin (builtModule());
        ASSERT_TRUE (plugin.isLoaded());
        ASSERT_EQ ((int) layout.speakers.size(), countSpeakers (layout.arrangement));
        ASSERT_EQ (plugin.setArrangements (SpeakerArr::kStereo, layout.arrangement), Steinberg::kResultTrue);
        ASSERT_TRUE (plugin.start (48000.0, 512));

        const int numOutputs = (int) layout.speakers.size();
        for (int k = 0; k < numOutputs; ++k)
        {
            const auto& speaker = layout.speakers[(size_t) k];
            if (speaker.isLfe)
                continue;

            SCOPED_TRACE ("channel " + std::to_string (k) + " at " + std::to_string ((int) speaker.azimuth) + "/"
                          + std::to_string ((int) speaker.elevation));
            const auto levels = renderLevels (plugin, 2, numOutputs, placeSource (plugin, speaker));
            const auto loudest = std::max_element (levels.begin(), levels.end()) - levels.begin();
            EXPECT_EQ (loudest, k);

            // The low-frequency feed is off by default: those channels stay silent.
            for (int j = 0; j < numOutputs; ++j)
                if (layout.speakers[(size_t) j].isLfe)
                    EXPECT_LT (levels[(size_t) j], 1.0e-6);
        }
    }
}

// Counted by the host's own allocation functions, which the module's calls
// resolve to. Starting allocates the plug-in's buffers: that shows the counter
// sees the module's allocations at all.
TEST (Vst3SdkHost, ProcessCallsAllocateNothingAfterTheFirstBlocks)
{
   #ifdef _WIN32
    GTEST_SKIP() << "A Windows module allocates through its own C runtime, which the host's counter cannot replace";
   #endif
    constexpr int block = 512;
    for (const auto arrangement : { SpeakerArr::kStereo, SpeakerArr::k51, SpeakerArr::k91_6, k91_6_Wide, SpeakerArr::kAmbi3rdOrderACN })
    {
        SCOPED_TRACE (countSpeakers (arrangement));
        SdkHostedPlugin plugin (builtModule());
        ASSERT_TRUE (plugin.isLoaded());
        ASSERT_EQ (plugin.setArrangements (SpeakerArr::kStereo, arrangement), Steinberg::kResultTrue);
        {
            ScopedAllocationCounter starting;
            ASSERT_TRUE (plugin.start (48000.0, block));
            EXPECT_GT (starting.count(), 0u);
        }

        BlockBuffers buffers (2, countSpeakers (arrangement), block);
        for (auto& channel : buffers.in)
            std::fill (channel.begin(), channel.end(), 0.25f);

        // Two positions sent in turns, so that every block carries changes.
        const auto near = placeSource (plugin, { 30, 0 });
        const auto far = placeSource (plugin, { -110, 45 });
        for (int b = 0; b < 8; ++b)
            plugin.process (buffers.inputs, buffers.outputs, block, b % 2 == 0 ? near : far);

        ScopedAllocationCounter counter;
        for (int b = 0; b < 200; ++b)
            plugin.process (buffers.inputs, buffers.outputs, block, b % 2 == 0 ? near : far);
        EXPECT_EQ (counter.count(), 0u);
    }
}

// The host's bypass is the product's own "Bypass": one parameter carries the
// flag and no second "Bypass" stands beside it; switching it glides into the
// dry signal each output format gets (the input on the front pair, or the
// input encoded at ±30° in ambisonics), never a cut to the raw input.
TEST (Vst3SdkHost, HostBypassIsTheProductsOwnGlidingBypass)
{
    ParamID bypassId = (ParamID) -1;
    {
        SdkHostedPlugin plugin (builtModule());
        ASSERT_TRUE (plugin.isLoaded());
        int flagged = 0, titled = 0;
        for (const auto& parameter : plugin.parameters())
        {
            if ((parameter.flags & ParameterInfo::kIsBypass) != 0)
            {
                ++flagged;
                bypassId = parameter.id;
                EXPECT_EQ (parameter.title, "Bypass");
            }
            titled += parameter.title == "Bypass" ? 1 : 0;
        }
        EXPECT_EQ (flagged, 1);
        EXPECT_EQ (titled, 1);
        EXPECT_EQ (bypassId, plugin.parameterId (ParameterTable[param::bypass].name));
    }

    struct Case { const char* name; SpeakerArrangement output; bool ambisonic; };
    const Case cases[] = {
        { "stereo", SpeakerArr::kStereo, false },
        { "5.1", SpeakerArr::k51, false },
        { "HOA3", SpeakerArr::kAmbi3rdOrderACN, true },
    };
    constexpr int block = 512;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SdkHostedPlugin plugin (builtModule());
        ASSERT_EQ (plugin.setArrangements (SpeakerArr::kStereo, c.output), Steinberg::kResultTrue);
        ASSERT_TRUE (plugin.start (48000.0, block));
        const auto outputs = countSpeakers (c.output);
        BlockBuffers buffers (2, outputs, block);
        std::minstd_rand random (5);
        std::uniform_real_distribution<float> noise (-0.5f, 0.5f);

        // The same noise on both inputs; the source sounds first, then the
        // host switches the bypass on and leaves it there.
        std::vector<double> firstDeparture, settledDeparture;
        double settledSide = 0.0, settledFront = 0.0;
        for (int b = 0; b < 24; ++b)
        {
            std::generate (buffers.in[0].begin(), buffers.in[0].end(), [&] { return noise (random); });
            buffers.in[1] = buffers.in[0];
            std::vector<SdkHostedPlugin::ParameterChange> changes;
            if (b == 8)
                changes.emplace_back (bypassId, 1.0);
            ASSERT_EQ (plugin.process (buffers.inputs, buffers.outputs, block, changes), Steinberg::kResultOk);
            if (b != 8 && b != 23)
                continue;

            // How far the front pair stands from the input (stereo and
            // speakers), over the first samples of the switch and at the end.
            double departure = 0.0;
            const int samples = b == 8 ? 16 : block;
            for (int i = 0; i < samples; ++i)
                departure = std::max (departure, (double) std::abs (buffers.out[0][(size_t) i] - buffers.in[0][(size_t) i]));
            (b == 8 ? firstDeparture : settledDeparture).push_back (departure);

            if (b == 23 && c.ambisonic)
                for (int i = 0; i < block; ++i)
                {
                    settledSide = std::max (settledSide, (double) std::abs (buffers.out[1][(size_t) i]));
                    settledFront = std::max (settledFront, (double) std::abs (buffers.out[3][(size_t) i]));
                }
            if (b == 23 && ! c.ambisonic)
                for (int ch = 2; ch < outputs; ++ch)
                    for (float x : buffers.out[(size_t) ch])
                        EXPECT_NEAR (x, 0.0f, 1.0e-4f) << "channel " << ch;
        }

        if (c.ambisonic)
        {
            // Equal inputs at ±30° cancel on the side axis (ACN 1) and add on
            // the front axis (ACN 3); the raw input there would do the opposite.
            EXPECT_LT (settledSide, 1.0e-4);
            EXPECT_GT (settledFront, 0.05);
        }
        else
        {
            EXPECT_GT (firstDeparture.front(), 0.01) << "a cut, not a glide";
            EXPECT_LT (settledDeparture.front(), 1.0e-4);
        }
    }
}

namespace
{
// The table's stepCount: values - 1 for a stepped row, 0 for a continuous one.
int expectedStepCount (const ParameterSpec& spec)
{
    return spec.step > 0.0f ? (int) std::lround ((spec.maximum - spec.minimum) / spec.step) : 0;
}

// The step a host reads from a normalised value of a stepped parameter, as
// the VST3 interface defines it.
int hostStep (double normalised, int stepCount)
{
    return std::min (stepCount, (int) (normalised * (stepCount + 1)));
}

// The normalised value a host reads back from what it sent: a stepped
// parameter's step, a continuous one's value as it is.
double hostReading (double normalised, int stepCount)
{
    return stepCount > 0 ? (double) hostStep (normalised, stepCount) / stepCount : normalised;
}

// A parameter's real value in the plug-in's own state ("<PARAM id=... value=.../>"), or NaN.
double stateValue (const std::vector<char>& stored, const char* id)
{
    const std::string state (stored.begin(), stored.end());
    const auto key = std::string ("<PARAM id=\"") + id + "\" value=\"";
    const auto at = state.find (key);
    return at == std::string::npos ? std::nan ("") : std::strtod (state.c_str() + at + key.size(), nullptr);
}
} // namespace

// The module processing stereo in blocks of 512.
class Vst3SdkHostStereo : public testing::Test
{
protected:
    static constexpr int block = 512;
    SdkHostedPlugin plugin { builtModule() };
    bool started = plugin.isLoaded()
                && plugin.setArrangements (SpeakerArr::kStereo, SpeakerArr::kStereo) == Steinberg::kResultTrue
                && plugin.start (48000.0, block);
    BlockBuffers buffers { 2, 2, block };
};

// Hosts draw switches and stepped rows from stepCount and read the host's
// own bypass from it: each row reports its own.
TEST (Vst3SdkHost, EachParameterReportsTheStepsOfItsRow)
{
    SdkHostedPlugin plugin (builtModule());
    ASSERT_TRUE (plugin.isLoaded());
    const auto parameters = plugin.parameters();
    for (const auto& spec : ParameterTable)
    {
        SCOPED_TRACE (spec.name);
        const auto found = std::find_if (parameters.begin(), parameters.end(), [&] (const auto& p) { return p.title == spec.name; });
        ASSERT_NE (found, parameters.end());
        EXPECT_EQ (found->stepCount, expectedStepCount (spec));
    }
    EXPECT_EQ (expectedStepCount (ParameterTable[param::bypass]), 1);
    EXPECT_EQ (expectedStepCount (ParameterTable[param::profile]), 4);
    EXPECT_EQ (expectedStepCount (ParameterTable[param::mode]), 2);
    EXPECT_EQ (expectedStepCount (ParameterTable[param::group]), 15);
}

// Whatever normalised value a host sends to a switch (a wheel notch on a
// host's generic control sends 0.033), the step the host reads from it and
// the value the plug-in takes agree; for "Bypass" the sound agrees too.
TEST_F (Vst3SdkHostStereo, HostAndPluginReadEverySwitchValueAlike)
{
    ASSERT_TRUE (started);
    std::minstd_rand random (3);
    std::uniform_real_distribution<float> noise (-0.5f, 0.5f);

    // One block of the same noise on both inputs, with the changes; how far
    // the left output stands from the input.
    const auto processNoise = [&] (const std::vector<SdkHostedPlugin::ParameterChange>& changes)
    {
        std::generate (buffers.in[0].begin(), buffers.in[0].end(), [&] { return noise (random); });
        buffers.in[1] = buffers.in[0];
        EXPECT_EQ (plugin.process (buffers.inputs, buffers.outputs, block, changes), Steinberg::kResultOk);
        double departure = 0.0;
        for (int i = 0; i < block; ++i)
            departure = std::max (departure, (double) std::abs (buffers.out[0][(size_t) i] - buffers.in[0][(size_t) i]));
        return departure;
    };

    const auto parameters = plugin.parameters();
    const double sent[] = { 0.0, 0.033, 0.49, 0.5, 0.51, 0.97, 1.0 };
    for (int index = 0; index < kNumParameters; ++index)
    {
        const auto& spec = ParameterTable[(size_t) index];
        if (expectedStepCount (spec) != 1)
            continue;

        const auto& parameter = *std::find_if (parameters.begin(), parameters.end(), [&] (const auto& p) { return p.title == spec.name; });
        for (const double value : sent)
        {
            SCOPED_TRACE (std::string (spec.id) + " at " + std::to_string (value));
            const double hostReads = hostReading (value, parameter.stepCount);

            // From the other end first, so that every value sent is a change.
            processNoise ({ { parameter.id, value < 0.5 ? 1.0 : 0.0 } });
            processNoise ({ { parameter.id, value } });
            const double pluginTakes = (stateValue (plugin.state(), spec.id) - spec.minimum) / (spec.maximum - spec.minimum);
            EXPECT_EQ (pluginTakes, hostReads);

            if (index == param::bypass)
            {
                // Measured once the 5 ms glide has long settled.
                double departure = 0.0;
                for (int b = 0; b < 8; ++b)
                    departure = processNoise ({});
                if (hostReads == 1.0)
                    EXPECT_LT (departure, 1.0e-4) << "the host shows bypass on, the plug-in processes";
                else
                    EXPECT_GT (departure, 0.01) << "the host shows bypass off, the plug-in is bypassed";
            }
        }

        // Back to its default ("mute" left on would silence the "Bypass" cases).
        processNoise ({ { parameter.id, spec.defaultValue } });
    }
}

// A host that honours the steps sends step i of n as i / n: each lands on
// that step of every stepped row.
TEST_F (Vst3SdkHostStereo, EveryStepAHostSendsLandsOnThatStep)
{
    ASSERT_TRUE (started);

    for (const auto& spec : ParameterTable)
    {
        const int steps = expectedStepCount (spec);
        for (int i = 0; i <= steps && steps > 0; ++i)
        {
            SCOPED_TRACE (std::string (spec.id) + " step " + std::to_string (i));
            const double value = (double) i / steps;
            ASSERT_EQ (plugin.process (buffers.inputs, buffers.outputs, block, { { plugin.parameterId (spec.name), value } }),
                       Steinberg::kResultOk);
            EXPECT_EQ (hostStep (value, steps), i);
            EXPECT_EQ (stateValue (plugin.state(), spec.id), spec.minimum + i * spec.step);
        }
    }
}

// A host may send NaN (a damaged automation lane): each parameter takes its
// default, and the state saved then opens in another instance to the same state.
TEST_F (Vst3SdkHostStereo, NaNFromTheHostTakesTheDefaultAndTheSavedStateComesBack)
{
    ASSERT_TRUE (started);

    std::vector<SdkHostedPlugin::ParameterChange> changes;
    for (const auto& spec : ParameterTable)
        changes.push_back ({ plugin.parameterId (spec.name), std::numeric_limits<double>::quiet_NaN() });
    ASSERT_EQ (plugin.process (buffers.inputs, buffers.outputs, block, changes), Steinberg::kResultOk);

    const auto saved = plugin.state();
    for (const auto& spec : ParameterTable)
        EXPECT_EQ ((float) stateValue (saved, spec.id), spec.defaultValue) << spec.id;

    SdkHostedPlugin reopened (builtModule());
    ASSERT_EQ (reopened.restore (saved), Steinberg::kResultOk);
    EXPECT_EQ (reopened.state(), saved);
}

namespace
{
const std::string kPrivateDataIdentifier = "JUCEPrivateData";

void appendLittleEndian (std::vector<char>& bytes, std::uint64_t value, int count)
{
    for (int i = 0; i < count; ++i)
        bytes.push_back ((char) ((value >> (8 * i)) & 0xff));
}

// A stored state as the wrapper lays it out: the plug-in's XML container,
// then the wrapper's private-data trailer, here stating `privateDataSize` and
// holding nothing else. The container's length field covers the rest of the
// blob and its text is not terminated, so the plug-in takes the state exactly
// when it is handed the bytes in front of the trailer's size field: a size
// past them brings the trailer into the text, a negative one nothing.
std::vector<char> stateWithTrailer (const std::vector<char>& stored, std::uint64_t privateDataSize)
{
    const auto textLength = (size_t) (std::uint8_t) stored[4] | (size_t) (std::uint8_t) stored[5] << 8
                          | (size_t) (std::uint8_t) stored[6] << 16 | (size_t) (std::uint8_t) stored[7] << 24;
    const auto total = 8 + textLength + 8 + kPrivateDataIdentifier.size();

    std::vector<char> blob (stored.begin(), stored.begin() + 4);
    appendLittleEndian (blob, total - 8, 4);
    blob.insert (blob.end(), stored.begin() + 8, stored.begin() + 8 + (std::ptrdiff_t) textLength);
    appendLittleEndian (blob, privateDataSize, 8);
    blob.insert (blob.end(), kPrivateDataIdentifier.begin(), kPrivateDataIdentifier.end());
    return blob;
}
} // namespace

// The wrapper follows the plug-in's state with private data of its own, ending
// in the data's size and "JUCEPrivateData". A stored state whose trailer states
// a size that does not fit in the blob is not trusted: the plug-in is handed
// what lies in front of the size field, never a size past the blob (or a
// negative one). A good state still comes back with its bypass.
TEST (Vst3SdkHost, StateTrailerSizeIsBoundedByTheStoredBlob)
{
    ParamID bypassId = (ParamID) -1;
    std::vector<char> bypassed, plain;
    {
        SdkHostedPlugin plugin (builtModule());
        ASSERT_TRUE (plugin.isLoaded());
        bypassId = plugin.parameterId (ParameterTable[param::bypass].name);
        plain = plugin.state();

        ASSERT_EQ (plugin.setArrangements (SpeakerArr::kStereo, SpeakerArr::kStereo), Steinberg::kResultTrue);
        ASSERT_TRUE (plugin.start (48000.0, 128));
        BlockBuffers buffers (2, 2, 128);
        ASSERT_EQ (plugin.process (buffers.inputs, buffers.outputs, 128, { { bypassId, 1.0 } }), Steinberg::kResultOk);
        plugin.stop();
        bypassed = plugin.state();
    }
    ASSERT_GT (bypassed.size(), 8 + 8 + kPrivateDataIdentifier.size());
    ASSERT_EQ (std::string (bypassed.end() - (std::ptrdiff_t) kPrivateDataIdentifier.size(), bypassed.end()), kPrivateDataIdentifier);

    {
        SdkHostedPlugin plugin (builtModule());
        EXPECT_EQ (plugin.parameterValue (bypassId), 0.0);
        EXPECT_EQ (plugin.restore (bypassed), Steinberg::kResultOk);
        EXPECT_EQ (plugin.parameterValue (bypassId), 1.0);
        EXPECT_EQ (plugin.restore (plain), Steinberg::kResultOk);
        EXPECT_EQ (plugin.parameterValue (bypassId), 0.0);
    }

    // Sizes that do not fit; the wrapper subtracted them from the blob's size
    // as they came, and handed the plug-in what that left as an int.
    const auto size = (std::uint64_t) stateWithTrailer (bypassed, 0).size();
    struct Case { const char* what; std::uint64_t privateDataSize; };
    const Case cases[] = {
        { "one byte more than fits", size - 30 },
        { "the whole blob", size },
        { "every bit set", ~(std::uint64_t) 0 },
        { "the top bit", (std::uint64_t) 1 << 63 },
        { "a size leaving 100 bytes past the blob", (std::uint64_t) 0 - 131 },
        { "a size leaving about 2 GB", size - 31 - 0x7fff0000u },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        SdkHostedPlugin plugin (builtModule());
        EXPECT_EQ (plugin.restore (stateWithTrailer (bypassed, c.privateDataSize)), Steinberg::kResultOk);
        EXPECT_EQ (plugin.parameterValue (bypassId), 1.0) << "the plug-in was not handed the bytes in front of the trailer";
    }
}
