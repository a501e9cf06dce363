/*
 * Checks SpatialRenderer against worked geometry and against a literal reference renderer. Most
 * tests let the 25 ms glide reach the parameters, render an impulse in 128-sample chunks, and read
 * the first arrival on the direct, stereo or ambisonic outputs: its delay from the first non-zero
 * sample and the interpolation split, and its level from the sum of the two samples. The groups
 * cover the direct path, the early reflections and late network, the ambisonic scene, twelve
 * scenarios compared with ReferenceRenderer while parameters change before every chunk, and
 * unprepared, out-of-range, non-finite and extreme input.
 */
#include "RenderHarness.h"
#include "ReferenceRenderer.h"

#include "engine/SpatialRenderer.h"
#include "engine/SphericalHarmonics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <ostream>
#include <random>
#include <string>

using namespace velmora;
using namespace velmora::testing;

namespace
{

// A renderer at 48 kHz whose glide has reached the parameters.
std::unique_ptr<SpatialRenderer> settledRenderer (const RenderParams& params, bool hoa)
{
    // prepare must come before settle: process before prepare writes nothing, as
    // ProcessBeforePrepareWritesNothing shows.
    auto renderer = std::make_unique<SpatialRenderer>();
    renderer->prepare (testRate);
    settle (*renderer, params, hoa);
    return renderer;
}

// Both inputs get the same impulse; 4096 samples cover the default direct arrival near sample 900
// and the first reflection at 1137.
Rendered impulseResponse (const RenderParams& params, bool hoa, std::size_t length = 4096)
{
    auto renderer = settledRenderer (params, hoa);
    const auto input = impulse (length);
    return renderInChunks (*renderer, params, input, input, hoa);
}

// Arrival of an unfiltered impulse: the first sample it shows in and the
// interpolation split with the next give the delay in samples (a delay of d
// reads the input of d - 1 samples ago).
struct Arrival
{
    double delay = 0.0;
    double level = 0.0;
};

// Linear interpolation splits the impulse over samples a and b, so the level is a + b and the
// fraction is b / (a + b). For example, first = 900 with a = 0.83 and b = 0.17 gives a delay of
// 901.17. A signal that stays at zero returns zeros. The function reads first + 1, so the arrival
// must not fall on the last sample.
Arrival arrivalOf (const std::vector<float>& signal, int from = 0)
{
    const int first = firstNonZero (signal, from);
    Arrival arrival;
    if (first < 0)
        return arrival;
    const double a = signal[(size_t) first];
    const double b = signal[(size_t) first + 1];
    arrival.level = a + b;
    arrival.delay = first + 1 + b / (a + b);
    return arrival;
}

// The 25 ms glide settles a few 1e-5 short of its target in single precision, so
// delays measured at the parameters' positions carry a few hundredths of a sample.
constexpr double delayTolerance = 0.05;

// Wet 1 plus an offset of 0.5 clamps the balance to exactly 1 despite that shortfall.
RenderParams fullyWet (RenderParams params = {})
{
    params.wet = 1.0f;
    params.globalWet = 0.5f;
    return params;
}

// Air 0 takes away the air-absorption low-pass, which would otherwise smear the two-sample split
// that arrivalOf reads.
RenderParams dryDefaults()
{
    RenderParams params;
    params.air = 0.0f;
    return params;
}

} // namespace

// ---------------------------------------------------------------------------
// Direct sound

TEST (SpatialRendererDirect, DefaultSceneArrivesWithWorkedDelaysAndLevels)
{
    // Defaults at 48 kHz: capsules at (7.9, 1) and (10.1, 1), source at (4.086, 6.18), dz -0.3.
    struct Case
    {
        const char* path;
        double delaySamples, pan, distLaw;
    };
    // The delays are path length / 343 m/s x 48000, so 6.4396 m gives 901.17. The laws are 1 /
    // (0.08 d + 1), so 7.943 m gives 0.6115. The pans are sqrt(0.5 (1 - x)) and sqrt(0.5 (1 + x))
    // at x = -0.65, which puts the source at 9 - 0.65 x 7.56 = 4.086.
    const Case cases[] = {
        { "left (path 0)", 901.17, 0.9083, 0.6600 },
        { "right (path 1)", 7.9430 / 343.0 * 48000.0, 0.4183, 0.6115 },
    };

    const auto rendered = impulseResponse (dryDefaults(), false);
    const std::vector<float>* directs[] = { &rendered.directL, &rendered.directR };

    for (int e = 0; e < 2; ++e)
    {
        SCOPED_TRACE (cases[e].path);
        const auto arrival = arrivalOf (*directs[e]);
        EXPECT_NEAR (arrival.delay, cases[e].delaySamples, delayTolerance);
        // Left: 0.9083 x 1.4142 x 0.66 = 0.848.
        EXPECT_NEAR (arrival.level, cases[e].pan * 1.4142135 * cases[e].distLaw, 3e-4);
        // Nothing is found from two past the arrival on, so the impulse fills just the two
        // interpolation samples.
        EXPECT_EQ (firstNonZero (*directs[e], firstNonZero (*directs[e]) + 2), -1) << "a single arrival";
    }
}

TEST (SpatialRendererDirect, AirAbsorptionLowPassCornerFollowsDistance)
{
    // The corner falls exponentially with path length from 20 kHz: 20000 e^(-0.025 x 6.4396) =
    // 17030 Hz for the left path.
    const double corners[] = { 20000.0 * std::exp (-0.025 * 6.4396), 20000.0 * std::exp (-0.025 * 7.9430) };
    EXPECT_NEAR (corners[0], 17030.0, 10.0);
    EXPECT_NEAR (corners[1], 16400.0, 10.0);

    // Default parameters keep air on, so each path carries the one-pole whose pole is measured
    // below.
    const auto rendered = impulseResponse (RenderParams(), false);
    const std::vector<float>* directs[] = { &rendered.directL, &rendered.directR };
    for (int e = 0; e < 2; ++e)
    {
        // After the arrival the one-pole rings down by (1 - a) per sample.
        const auto& signal = *directs[e];
        // Four samples past the first one, the interpolated impulse has gone by and only the
        // one-pole's decay is left in the ratio.
        const int settledAt = firstNonZero (signal) + 4;
        const double ratio = signal[(size_t) settledAt + 1] / signal[(size_t) settledAt];
        // This inverts a = 1 - e^(-2 pi f / fs), using the ratio 1 - a, to get the corner in Hz.
        const double measuredCorner = -std::log (ratio) * testRate / (2.0 * 3.141592653589793);
        EXPECT_NEAR (measuredCorner, corners[e], 5.0) << "path " << e;
        // The one-pole passes DC at unity, so the sum over the path is the worked level without
        // the filter.
        EXPECT_NEAR (sumOf (signal), e == 0 ? 0.9083 * 1.4142135 * 0.66 : 0.4183 * 1.4142135 * 0.6115, 2e-3);
    }
}

TEST (SpatialRendererDirect, CentredNarrowSourceWithoutShapingPassesTheInputDelayed)
{
    RenderParams params;
    params.x = 0.0f;
    params.depth = 0.45f; // the start position: no glide
    params.width = 0.0f;
    // Only the fractional delay is left, at unity gain: x = 0 and width 0, with no air, distance
    // law, directivity or room.
    params.air = params.distance = params.directivity = 0.0f;
    params.wet = 0.0f;

    auto renderer = settledRenderer (params, false);
    std::vector<float> input (2048);
    for (size_t i = 0; i < input.size(); ++i)
        input[i] = std::sin (0.01f * (float) i);
    const auto rendered = renderInChunks (*renderer, params, input, input, false);

    // Path 0 at x = 0: capsule (7.9, 1) to source (9, 10.55), dz -0.3.
    const double d = std::hypot (std::hypot (1.1, 9.55), 0.3);
    // Delay in samples, about 1346; by the arrivalOf convention the output at i reads the input
    // from tau - 1 samples before.
    const double tau = 48000.0 * d / 343.0;
    // The window starts well past the arrival, so every sample read is interpolated input.
    for (int i = 1500; i < 2000; ++i)
    {
        const double ago = i - (tau - 1.0);
        const double expected = std::sin (0.01 * ago);
        ASSERT_NEAR (rendered.directL[(size_t) i], expected, 1e-4) << i;
        // The right capsule at 10.1 mirrors the left one about the centre at 9, so both paths
        // match, and sqrt(0.5) x sqrt 2 is unity.
        ASSERT_NEAR (rendered.directR[(size_t) i], expected, 1e-4) << i;
    }
}

TEST (SpatialRendererDirect, HardLeftSilencesTheRightPath)
{
    RenderParams params = dryDefaults();
    params.x = -1.0f;
    const auto rendered = impulseResponse (params, false);

    // Left capsule (7.9, 1) to source (1.44, 6.18).
    const double d = std::hypot (std::hypot (6.46, 5.18), 0.3);
    // At x = -1 the left pan sqrt(0.5 (1 - x)) is 1, so the level is sqrt 2 x the distance law.
    const double left = arrivalOf (rendered.directL).level;
    EXPECT_NEAR (left, 1.4142135 / (0.08 * d + 1.0), 3e-4);
    // The pan gain is sqrt (0.5 (1 + x)); x glides to within 5e-5 of -1, so the
    // right path keeps a trace at about -45 dB rather than exact silence.
    EXPECT_LT (std::abs (sumOf (rendered.directR)), 0.01 * left);
}

TEST (SpatialRendererDirect, ModeChangesDryShareAndPopDropsTheDistanceLaw)
{
    // With the room balance at 1, only (1 - u) of the direct sound reaches the output.
    struct Case
    {
        float mode;
        double dryShare;
        bool distanceLaw;
    };
    // Dry share per mode is 0, 0.25 and 0.5; mode 2 also drops the distance law, leaving pan x
    // sqrt 2.
    const Case cases[] = { { 0.0f, 0.0, true }, { 1.0f, 0.25, true }, { 2.0f, 0.5, false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("mode " + std::to_string (c.mode));
        RenderParams params = fullyWet (dryDefaults());
        params.mode = c.mode;
        const auto rendered = impulseResponse (params, false);

        const double expectedLevel = 0.9083 * 1.4142135 * (c.distanceLaw ? 0.66 : 1.0);
        EXPECT_NEAR (arrivalOf (rendered.directL).level, expectedLevel, 3e-4);

        // Before the first reflection (sample 1137) the output is the dry share alone.
        for (int i = 0; i < 1130; ++i)
            ASSERT_NEAR (rendered.outL[(size_t) i], c.dryShare * rendered.directL[(size_t) i], 1e-6) << i;
    }
}

TEST (SpatialRendererDirect, GainScalesOutputsAndDirectOutputsAlike)
{
    RenderParams quiet;
    RenderParams loud;
    loud.gain = 12.0f;
    const auto a = impulseResponse (quiet, false);
    const auto b = impulseResponse (loud, false);

    // 3.9810717 is 10^(12 / 20). The tolerance is relative, so small tail samples meet the same
    // ratio, and 1e-9 admits exact zeros.
    for (size_t i = 0; i < a.outL.size(); ++i)
    {
        // 12 dB is reached to within the glide's shortfall.
        ASSERT_NEAR (b.directL[i], 3.9810717 * a.directL[i], 2e-4 * std::abs (b.directL[i]) + 1e-9);
        ASSERT_NEAR (b.outL[i], 3.9810717 * a.outL[i], 2e-4 * std::abs (b.outL[i]) + 1e-9);
        ASSERT_NEAR (b.outR[i], 3.9810717 * a.outR[i], 2e-4 * std::abs (b.outR[i]) + 1e-9);
    }
}

TEST (SpatialRendererDirect, SourceFacingAwayLosesByItsRadiationProfile)
{
    // HOA mode, width 0: both sub-sources sit on the source, straight behind its
    // back when it faces the back wall at the microphone's height, so g = 1 - k.
    struct Case
    {
        float profile;
        const char* name;
        double gain;
    };
    // g = 1 - k, with k from room::radiationFactor: Soft 0.35 gives 0.65 and Focused 0.85 gives
    // 0.15.
    const Case cases[] = {
        { 0.0f, "Omni", 1.0 }, { 1.0f, "Soft", 0.65 }, { 2.0f, "Medium", 0.35 },
        { 3.0f, "Focused", 0.15 }, { 4.0f, "Generic", 0.5 },
    };

    RenderParams aimed = dryDefaults();
    aimed.x = 0.0f;
    aimed.width = 0.0f;
    aimed.height = 1.5f;
    aimed.wet = 0.0f;
    aimed.directivity = 0.0f; // no low-pass, so levels compare directly
    aimed.profile = 3.0f;
    // Autoaim is left at its default, which keeps full level for any profile (see
    // AutoaimKeepsFullLevelWhateverTheProfile), so this is the unattenuated W level.
    const double aimedLevel = sumOf (impulseResponse (aimed, true).hoa[0]);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        RenderParams away = aimed;
        away.autoaim = 0.0f;
        away.directivity = 1.0f;
        away.profile = c.profile;
        // Summing W over the whole response takes its DC level, so the ratio leaves out distance
        // and timing and keeps only the radiation gain.
        const double level = sumOf (impulseResponse (away, true).hoa[0]);
        EXPECT_NEAR (level / aimedLevel, c.gain, 1e-4);
    }
}

TEST (SpatialRendererDirect, AutoaimKeepsFullLevelWhateverTheProfile)
{
    RenderParams omni = dryDefaults();
    RenderParams focused = omni;
    focused.profile = 3.0f;
    focused.air = 1.0f;
    omni.air = 1.0f;
    const auto a = impulseResponse (omni, false);
    const auto b = impulseResponse (focused, false);
    // Same level; the focused source still passes the directivity low-pass.
    EXPECT_NEAR (sumOf (b.directL), sumOf (a.directL), 1e-4);
    // Same first sample as well: the low-pass changes the shape of the arrival but not its start.
    EXPECT_EQ (firstNonZero (a.directL), firstNonZero (b.directL));
}

TEST (SpatialRendererDirect, SourceOnTheCapsuleReadsTheNewestSample)
{
    // x and depth put the source 1.1 m left of centre, 2 m deep; the mic moves onto it.
    RenderParams params = dryDefaults();
    // The source's x offset is x x 0.42 x 18 m from the centre at 9, so this puts it at 7.9, on
    // the left capsule; micY and micZ bring the capsule to its depth and height.
    params.x = -1.1f / (0.42f * 18.0f);
    params.depth = 0.0f;
    params.micY = 1.0f;
    params.micZ = params.height;
    params.wet = 0.0f;
    const auto rendered = impulseResponse (params, false);
    EXPECT_EQ (firstNonZero (rendered.directL), 0);
    // At zero distance there is no delay and the law is 1, leaving pan sqrt(0.5 (1 - x)) x sqrt 2.
    EXPECT_NEAR (rendered.directL[0], std::sqrt (0.5 * (1.0 - params.x)) * 1.4142135, 1e-3);
}

TEST (SpatialRendererDirect, AfterResetTheSourceStartsFromTheStartPosition)
{
    // The start position (x 0, depth 0.45) is farther away than the defaults' position.
    SpatialRenderer renderer;
    renderer.prepare (testRate);
    const auto input = impulse (4096);
    const auto rendered = renderInChunks (renderer, dryDefaults(), input, input, false);
    // Unsettled, the source glides from the farther start position, so the default arrival near
    // 900 comes later.
    EXPECT_GT (firstNonZero (rendered.directL), 1000);

    renderer.reset();
    const auto again = renderInChunks (renderer, dryDefaults(), input, input, false);
    // reset restarts the glide and clears the state, so the same input reproduces the first render
    // sample for sample.
    EXPECT_EQ (again.directL, rendered.directL);
}

// ---------------------------------------------------------------------------
// Early reflections and the late network

TEST (SpatialRendererRoom, FrontWallReflectionArrivesFirstWithItsWorkedWeight)
{
    const auto rendered = impulseResponse (fullyWet(), false);

    // Front-wall image of path 0: r = 8.1357 m, 23.72 ms, weight 0.3272, mid only, times 0.65.
    const auto arrival = arrivalOf (rendered.outL);
    // 8.1357 m is 1138.5 samples, so by the arrivalOf convention it first shows at sample 1137.
    EXPECT_NEAR (arrival.delay, 8.1357 / 343.0 * 48000.0, delayTolerance);
    EXPECT_NEAR (arrival.level, 0.65 * 0.3272, 2e-4);
}

TEST (SpatialRendererRoom, PredelayPostponesReflectionsButNotTheDirectSound)
{
    RenderParams params = fullyWet();
    params.predelay = 10.0f;
    const auto rendered = impulseResponse (params, false);
    // 10 ms at 48 kHz adds 480 samples to the reflection; the direct path still starts at sample
    // 900, with its delay of 901.17.
    EXPECT_NEAR (arrivalOf (rendered.outL).delay, 8.1357 / 343.0 * 48000.0 + 480.0, delayTolerance);
    EXPECT_EQ (firstNonZero (rendered.directL), 900);
}

TEST (SpatialRendererRoom, TailStartsOneShortestLineAfterTheFirstReflection)
{
    // Only the tail depends on damping, so two renders part where it begins:
    // first reflection at sample 1137, plus 29.7 ms (1425.6 samples) of line 0.
    RenderParams bright = fullyWet();
    bright.damping = 0.0f;
    RenderParams dark = bright;
    dark.damping = 0.55f;

    const auto a = impulseResponse (bright, false);
    const auto b = impulseResponse (dark, false);
    // The line's 1425.6 samples start the tail at the integer part, sample 2562.
    EXPECT_EQ (firstNonZero (a.outL), 1137);

    int firstDifference = -1;
    for (size_t i = 0; i < a.outL.size(); ++i)
        if (a.outL[i] != b.outL[i] || a.outR[i] != b.outR[i])
        {
            firstDifference = (int) i;
            break;
        }
    EXPECT_EQ (firstDifference, 1137 + 1425);
}

TEST (SpatialRendererRoom, OnlyReflectionsFeedTheNetwork)
{
    // With the balance fully wet the direct sound is not heard; were it feeding the
    // tail, changing only its distance law would change the output.
    RenderParams a = fullyWet();
    RenderParams b = a;
    b.distance = 0.0f; // changes the direct sound only
    const auto ra = impulseResponse (a, false, 8192);
    const auto rb = impulseResponse (b, false, 8192);
    for (size_t i = 0; i < ra.outL.size(); ++i)
    {
        ASSERT_EQ (ra.outL[i], rb.outL[i]) << i;
        ASSERT_EQ (ra.outR[i], rb.outR[i]) << i;
    }
}

TEST (SpatialRendererRoom, WetOffGivesTheDirectSoundOnly)
{
    RenderParams params;
    params.wet = 0.2f;
    // 0.2 - 0.3 is below 0, which clamps the balance to 0, so with noise input too the outputs
    // equal the direct paths exactly.
    params.globalWet = -0.3f;
    auto renderer = settledRenderer (params, false);
    std::mt19937 random (5);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    std::vector<float> left (4096), right (4096);
    for (size_t i = 0; i < left.size(); ++i)
    {
        left[i] = noise (random);
        right[i] = noise (random);
    }
    const auto rendered = renderInChunks (*renderer, params, left, right, false);
    EXPECT_EQ (rendered.outL, rendered.directL);
    EXPECT_EQ (rendered.outR, rendered.directR);
}

TEST (SpatialRendererRoom, InvertWetFlipsOnlyTheRoom)
{
    RenderParams normal;
    normal.wet = 0.5f;
    RenderParams inverted = normal;
    inverted.invertWet = 1.0f;
    const auto a = impulseResponse (normal, false, 8192);
    const auto b = impulseResponse (inverted, false, 8192);

    // outL = 0.5 (direct +- eq): the sum leaves the direct sound, the difference the room.
    double room = 0.0;
    for (size_t i = 0; i < a.outL.size(); ++i)
    {
        // The balance reaches 0.5 to within the glide's shortfall.
        ASSERT_NEAR (a.outL[i] + b.outL[i], a.directL[i], 1e-4 * std::abs (a.directL[i]) + 1e-7) << i;
        ASSERT_NEAR (a.outR[i] + b.outR[i], a.directR[i], 1e-4 * std::abs (a.directR[i]) + 1e-7) << i;
        // Without this sum, a room that was silent in both renders would pass the checks above.
        room += std::abs (a.outL[i] - b.outL[i]);
    }
    EXPECT_GT (room, 0.1);
}

TEST (SpatialRendererRoom, WetShelvesActOnTheRoomAtTheirEnds)
{
    // A steady input settles the room to a steady level; the low shelf lifts it by
    // its gain, the high shelf leaves it alone.
    auto steadyWet = [] (float wetLow, float wetHigh)
    {
        RenderParams params = fullyWet();
        // Decay 0.3 is the smallest allowed value, so the tail settles well within the
        // 48000-sample DC run.
        params.decay = 0.3f;
        params.wetLow = wetLow;
        params.wetHigh = wetHigh;
        auto renderer = settledRenderer (params, false);
        const std::vector<float> dc (48000, 1.0f);
        const auto rendered = renderInChunks (*renderer, params, dc, dc, false);
        return std::make_pair (rendered.outL.back(), rendered.outR.back());
    };

    const auto flat = steadyWet (0.0f, 0.0f);
    const auto lifted = steadyWet (12.0f, 0.0f);
    const auto cut = steadyWet (0.0f, -12.0f);
    EXPECT_GT (std::abs (flat.first), 0.01f);
    // DC sees only the low end of the shelves: +12 dB of low shelf multiplies by 3.981, and -12 dB
    // of high shelf leaves DC at 1.
    EXPECT_NEAR (lifted.first / flat.first, 3.9810717, 2e-3);
    EXPECT_NEAR (lifted.second / flat.second, 3.9810717, 2e-3);
    EXPECT_NEAR (cut.first / flat.first, 1.0, 1e-4);
}

TEST (SpatialRendererRoom, TailDecaysToSilence)
{
    RenderParams params = fullyWet();
    params.decay = 0.3f;
    params.air = 0.0f;
    params.directivity = 0.0f;
    auto renderer = settledRenderer (params, true);
    const auto input = impulse (48000 * 4);
    const auto rendered = renderInChunks (*renderer, params, input, input, true);
    // Four seconds at the shortest decay bring the last sample under 1e-20 on every output, so the
    // network dies away instead of holding a floor.
    EXPECT_LT (std::abs (rendered.outL.back()), 1e-20f);
    for (const auto& channel : rendered.hoa)
        EXPECT_LT (std::abs (channel.back()), 1e-20f);
}

// ---------------------------------------------------------------------------
// Ambisonic scene

TEST (SpatialRendererScene, NarrowSourceIsEncodedOnceFromItsDirection)
{
    RenderParams params = dryDefaults();
    params.width = 0.0f;
    params.wet = 0.0f;
    const auto rendered = impulseResponse (params, true);

    // Microphone centre (9, 1, 1.5), source (4.086, 6.18, 1.2): front 5.18, left 4.914, up -0.3.
    float expected[kHoaChannels];
    // Arguments are front, left and up in metres from the microphone centre; each channel's sum
    // divided by W should match its encoded gain.
    encodeDirection (5.18f, 4.914f, -0.3f, expected);
    const double d = std::hypot (std::hypot (4.914, 5.18), 0.3);
    const double w = sumOf (rendered.hoa[0]);
    // W carries only the distance law, with no pan: d = 7.146 m gives 0.636.
    EXPECT_NEAR (w, 1.0 / (0.08 * d + 1.0), 1e-4);
    for (int c = 0; c < kHoaChannels; ++c)
        EXPECT_NEAR (sumOf (rendered.hoa[(size_t) c]) / w, expected[c], 2e-4) << "ACN " << c;
}

TEST (SpatialRendererScene, MicrophoneYawTurnsTheSceneToTheRight)
{
    // A source straight ahead of the microphone appears 90 degrees to the right
    // once the microphone turns 90 degrees to the left.
    RenderParams params = dryDefaults();
    params.x = 0.0f;
    params.width = 0.0f;
    params.height = 1.5f;
    params.wet = 0.0f;
    params.micYaw = 90.0f;
    const auto rendered = impulseResponse (params, true);
    const double w = sumOf (rendered.hoa[0]);
    // All of the first-order direction lands in ACN 1, and ACN 3 (the front) stays at zero.
    EXPECT_NEAR (sumOf (rendered.hoa[1]) / w, -1.0, 1e-4); // y: left negative
    EXPECT_NEAR (sumOf (rendered.hoa[3]) / w, 0.0, 1e-4);
}

TEST (SpatialRendererScene, StereoOutputsAreStillWrittenInSceneMode)
{
    // The scene render also fills outL and outR; at the defaults both sums exceed 0.1.
    const auto rendered = impulseResponse (RenderParams(), true);
    EXPECT_GT (std::abs (sumOf (rendered.outL)), 0.1);
    EXPECT_GT (std::abs (sumOf (rendered.outR)), 0.1);
}

// ---------------------------------------------------------------------------
// The cached renderer against the literal evaluation

namespace
{
// One compared case: hoa turns on the scene outputs, which then alternate every 200 chunks, and
// change edits params before each chunk.
struct Scenario
{
    const char* name;
    bool hoa;
    void (*change) (RenderParams& params, int chunk); // applied before every chunk
};

// Keeps the discovered test names stable (the default printer shows the bytes).
void PrintTo (const Scenario& scenario, std::ostream* os) { *os << scenario.name; }

// Parameters stay at their defaults, so the renderers compare once settled.
void keep (RenderParams&, int) {}

void glideSource (RenderParams& p, int chunk)
{
    p.x = 0.8f * std::sin (0.05f * (float) chunk);
    p.depth = 0.5f + 0.4f * std::cos (0.03f * (float) chunk);
}

void aimAway (RenderParams& p, int chunk)
{
    glideSource (p, chunk);
    p.autoaim = 0.0f;
    // The profile steps through 0 to 4 every 20 chunks while yaw, pitch and micZ move smoothly;
    // roll stays at 60 degrees with autoaim off.
    p.profile = (float) ((chunk / 20) % 5);
    p.yaw = 120.0f * std::sin (0.02f * (float) chunk);
    p.pitch = 40.0f * std::cos (0.04f * (float) chunk);
    p.roll = 60.0f;
    p.height = 3.0f;
    p.micZ = 1.5f + 0.5f * std::sin (0.07f * (float) chunk);
}

void moveRoom (RenderParams& p, int chunk)
{
    p.size = 1.2f + 0.5f * std::sin (0.04f * (float) chunk);
    p.decay = 1.0f + 0.7f * std::cos (0.05f * (float) chunk);
    p.damping = 0.5f + 0.5f * std::sin (0.03f * (float) chunk);
    // Predelay jumps between 0 and 30 ms every 20 chunks, so a step change must take the same
    // course in both renderers.
    p.predelay = chunk % 40 < 20 ? 0.0f : 30.0f;
}

void mixControls (RenderParams& p, int chunk)
{
    p.wet = 0.5f + 0.5f * std::sin (0.1f * (float) chunk);
    p.globalWet = chunk % 30 < 15 ? 0.0f : -0.4f;
    // Mode cycles 0, 1, 2 every 10 chunks and invertWet toggles every 7. The different periods (7,
    // 10, 11, 13, 15, 17) keep the switches from falling together.
    p.mode = (float) ((chunk / 10) % 3);
    p.invertWet = (float) ((chunk / 7) % 2);
    p.wetLow = 12.0f * std::sin (0.03f * (float) chunk);
    p.wetHigh = -12.0f * std::cos (0.02f * (float) chunk);
    p.gain = 6.0f * std::sin (0.05f * (float) chunk);
    p.air = (float) ((chunk / 13) % 2);
    p.distance = (float) ((chunk / 17) % 2);
    p.directivity = (float) ((chunk / 11) % 2);
    p.profile = 2.0f;
}

void turnMicrophone (RenderParams& p, int chunk)
{
    p.micYaw = 170.0f * std::sin (0.05f * (float) chunk);
    p.micX = 3.0f * std::cos (0.02f * (float) chunk);
    p.micY = 4.0f + 3.0f * std::sin (0.03f * (float) chunk);
    // Width swings between 0 and 1 while the microphone turns up to 170 degrees either way and
    // moves.
    p.width = 0.5f + 0.5f * std::sin (0.06f * (float) chunk);
}
} // namespace

class SpatialRendererMatchesLiteral : public ::testing::TestWithParam<Scenario>
{
};

TEST_P (SpatialRendererMatchesLiteral, OverTwoSecondsOfNoise)
{
    const Scenario& scenario = GetParam();
    SpatialRenderer renderer;
    ReferenceRenderer reference;
    renderer.prepare (testRate);
    reference.prepare (testRate);

    std::mt19937 random (11);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    // 750 chunks of 128 samples are 2 s at 48 kHz.
    const int numChunks = 750;
    RenderParams params;
    double largestDifference = 0.0;
    double peak = 0.0;

    for (int chunk = 0; chunk < numChunks; ++chunk)
    {
        // params carries over between chunks: each change function resets its own fields, and any
        // others keep their last values.
        scenario.change (params, chunk);
        // Mode switches without reset in the scene scenarios: every 200 chunks.
        const bool hoa = scenario.hoa && (chunk / 200) % 2 == 0;
        std::vector<float> left (chunkSize), right (chunkSize);
        // Each sample is half new noise and half the one before, restarting from zero in every
        // chunk.
        for (int i = 0; i < chunkSize; ++i)
        {
            // Smooth noise: delay rounding then shows up at its real size.
            left[(size_t) i] = 0.5f * noise (random) + 0.5f * (i > 0 ? left[(size_t) i - 1] : 0.0f);
            right[(size_t) i] = 0.5f * noise (random) + 0.5f * (i > 0 ? right[(size_t) i - 1] : 0.0f);
        }
        // Both renderers get the same input and the same parameters, in one 128-sample call each.
        const auto mine = renderInChunks (renderer, params, left, right, hoa);
        const auto literal = renderInChunks (reference, params, left, right, hoa);

        auto compare = [&] (const std::vector<float>& a, const std::vector<float>& b)
        {
            for (size_t i = 0; i < a.size(); ++i)
            {
                // The difference is judged against the reference's peak over every output and
                // chunk, not sample by sample.
                largestDifference = std::max (largestDifference, (double) std::abs (a[i] - b[i]));
                peak = std::max (peak, (double) std::abs (b[i]));
            }
        };
        compare (mine.outL, literal.outL);
        compare (mine.outR, literal.outR);
        compare (mine.directL, literal.directL);
        compare (mine.directR, literal.directR);
        for (int c = 0; c < kHoaChannels; ++c)
            compare (mine.hoa[(size_t) c], literal.hoa[(size_t) c]);
    }

    // A peak above 0.1 shows the scenario made sound, so the relative bound below tests something.
    EXPECT_GT (peak, 0.1);
    EXPECT_LT (largestDifference, 2e-6 * peak) << "peak " << peak;
}

// Names come from each scenario and are unique letters and digits, as gtest requires of parameter
// names.
INSTANTIATE_TEST_SUITE_P (Scenarios, SpatialRendererMatchesLiteral,
    ::testing::Values (
        Scenario { "SettledStereo", false, keep },
        Scenario { "SettledScene", true, keep },
        Scenario { "GlidingSourceStereo", false, glideSource },
        Scenario { "GlidingSourceScene", true, glideSource },
        Scenario { "SourceAimedAwayStereo", false, aimAway },
        Scenario { "SourceAimedAwayScene", true, aimAway },
        Scenario { "RoomMovingStereo", false, moveRoom },
        Scenario { "RoomMovingScene", true, moveRoom },
        Scenario { "MixControlsStereo", false, mixControls },
        Scenario { "MixControlsScene", true, mixControls },
        Scenario { "MicrophoneTurningStereo", false, turnMicrophone },
        Scenario { "MicrophoneTurningScene", true, turnMicrophone }),
    [] (const ::testing::TestParamInfo<Scenario>& info) { return std::string (info.param.name); });

// ---------------------------------------------------------------------------
// Unsafe input

TEST (SpatialRendererSafety, ProcessBeforePrepareWritesNothing)
{
    SpatialRenderer renderer;
    const std::vector<float> input (64, 1.0f);
    std::vector<float> outL (64, 7.0f), outR (64, 7.0f), directL (64, 7.0f);
    RenderParams params;
    // Out of range, so it comes back as 1; outputs prefilled with 7 show that nothing was written.
    params.x = 3.0f;
    renderer.process (input.data(), input.data(), outL.data(), outR.data(), 64, params, directL.data());
    EXPECT_EQ (outL, std::vector<float> (64, 7.0f));
    EXPECT_EQ (directL, std::vector<float> (64, 7.0f));
    EXPECT_EQ (params.x, 1.0f) << "still clamps";
}

TEST (SpatialRendererSafety, ClampsTheCallersBlockEvenWithoutSamples)
{
    struct Case
    {
        float RenderParams::* field;
        const char* name;
        float given, clamped;
    };
    const Case cases[] = {
        { &RenderParams::x, "x", -3.0f, -1.0f },        { &RenderParams::x, "x", 2.0f, 1.0f },
        { &RenderParams::depth, "depth", -1.0f, 0.0f }, { &RenderParams::width, "width", 5.0f, 1.0f },
        { &RenderParams::wet, "wet", -0.5f, 0.0f },     { &RenderParams::decay, "decay", 0.0f, 0.3f },
        { &RenderParams::decay, "decay", 60.0f, 8.0f }, { &RenderParams::damping, "damping", 2.0f, 1.0f },
        { &RenderParams::size, "size", 0.1f, 0.6f },    { &RenderParams::size, "size", 9.0f, 1.8f },
        { &RenderParams::gain, "gain", -100.0f, -24.0f }, { &RenderParams::gain, "gain", 40.0f, 12.0f },
        { &RenderParams::height, "height", 40.0f, 40.0f }, // not clamped: the parameter range bounds it
    };

    SpatialRenderer renderer;
    renderer.prepare (testRate);
    // One float serves for every buffer, because n = 0 reads and writes no samples.
    float sample = 0.0f;
    for (const auto& c : cases)
    {
        RenderParams params;
        params.*c.field = c.given;
        // Clamping happens even when n is 0, and the clamped value is written back into the
        // caller's params.
        renderer.process (&sample, &sample, &sample, &sample, 0, params);
        EXPECT_EQ (params.*c.field, c.clamped) << c.name << " " << c.given;
    }
}

TEST (SpatialRendererSafety, NonFiniteInputIsHeardAsSilence)
{
    RenderParams params;
    auto a = settledRenderer (params, false);
    auto b = settledRenderer (params, false);
    auto signal = impulse (4096);
    auto poisoned = signal;
    // The poisoned copy keeps the impulse at 0 and adds NaN at sample 10 and infinity at sample
    // 20.
    poisoned[10] = std::numeric_limits<float>::quiet_NaN();
    poisoned[20] = std::numeric_limits<float>::infinity();

    const auto clean = renderInChunks (*a, params, signal, signal, false);
    const auto dirty = renderInChunks (*b, params, poisoned, poisoned, false);
    // The outputs are identical: the non-finite samples act as zeros and leave nothing behind in
    // later output.
    EXPECT_EQ (clean.outL, dirty.outL);
    EXPECT_EQ (clean.outR, dirty.outR);
}

TEST (SpatialRendererSafety, NonFiniteParameterTakesItsStartValue)
{
    // Every field in turn: NaN (and infinity) must render exactly as the start value does.
    const RenderParams start = SpatialRenderer::startValues();
    // Each of the numFields members is reached through renderParamFields, so every field gets each
    // poison in both modes.
    const float poisons[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity() };
    const auto input = impulse (2048);

    for (int f = 0; f < RenderParams::numFields; ++f)
    {
        for (float poison : poisons)
        {
            for (bool hoa : { false, true })
            {
                SCOPED_TRACE ("field " + std::to_string (f) + " value " + std::to_string (poison) + (hoa ? " scene" : " stereo"));
                RenderParams bad;
                bad.*renderParamFields[f] = poison;
                RenderParams good;
                // Neither renderer is settled, so the poisoned field must match the start value
                // during the glide as well.
                good.*renderParamFields[f] = start.*renderParamFields[f];

                SpatialRenderer a, b;
                a.prepare (testRate);
                b.prepare (testRate);
                const auto ra = renderInChunks (a, bad, input, input, hoa);
                const auto rb = renderInChunks (b, good, input, input, hoa);
                ASSERT_EQ (ra.outL, rb.outL);
                ASSERT_EQ (ra.outR, rb.outR);
                // Only W is compared from the scene; in stereo every hoa vector is empty, so this
                // check holds there at once.
                ASSERT_EQ (ra.hoa[0], rb.hoa[0]);
            }
        }
    }
}

TEST (SpatialRendererSafety, ExtremeFiniteParametersStayFinite)
{
    struct Case
    {
        float RenderParams::* field;
        const char* name;
        float value;
    };
    // Finite values near the float limit of about 3.4e38; none of these fields appears among the
    // cases in ClampsTheCallersBlockEvenWithoutSamples.
    const Case cases[] = {
        { &RenderParams::micX, "micX", 3e38f },     { &RenderParams::micY, "micY", -3e38f },
        { &RenderParams::height, "height", 1e30f }, { &RenderParams::predelay, "predelay", 1e30f },
        { &RenderParams::yaw, "yaw", 1e30f },       { &RenderParams::micYaw, "micYaw", -1e30f },
        { &RenderParams::globalWet, "globalWet", 1e30f },
    };
    const auto input = impulse (4096);
    for (const auto& c : cases)
    {
        for (bool hoa : { false, true })
        {
            SCOPED_TRACE (std::string (c.name) + (hoa ? " scene" : " stereo"));
            RenderParams params;
            // Autoaim off with the Focused profile, so yaw and the microphone fields reach the
            // radiation gain.
            params.autoaim = 0.0f;
            params.profile = 3.0f;
            params.*c.field = c.value;
            SpatialRenderer renderer;
            renderer.prepare (testRate);
            const auto rendered = renderInChunks (renderer, params, input, input, hoa);
            for (size_t i = 0; i < rendered.outL.size(); ++i)
            {
                ASSERT_FALSE (std::isnan (rendered.outL[i])) << i;
                // Only NaN is checked, on outL and on ACN 4 in scene mode.
                if (hoa)
                    ASSERT_FALSE (std::isnan (rendered.hoa[4][i])) << i;
            }
        }
    }
}
