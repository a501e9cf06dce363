/*
 * Checks how the processor places a dry source on speaker and ambisonic outputs, keeps the LFE
 * silent except for its low-passed omni feed, and handles bypass, stereo decoding and decoder
 * choice. Each test builds its own processor through makeProcessor with a stereo input and the
 * output layout under test, sets parameters, and renders seeded noise in 512-sample blocks.
 * Results are compared by RMS from a later offset, or sample by sample, so the start of each
 * render is left out.
 */
#include "ProcessorTestHelpers.h"
#include "engine/SpeakerLayout.h"

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::test;
using CS = juce::AudioChannelSet;

namespace
{
constexpr double rate = 48000.0;
// At 48 kHz this is one second in samples, so second / 4 is 12000 samples.
constexpr int second = 48000;

std::unique_ptr<VelmoraProcessor> makeProcessor (const CS& output)
{
    auto p = std::make_unique<VelmoraProcessor>();
    // EXPECT_TRUE is used because gtest ASSERT macros cannot be used in a function that returns a
    // value.
    EXPECT_TRUE (setLayout (*p, CS::stereo(), output));
    p->prepareToPlay (rate, 512);
    return p;
}

// A dry source straight in front of the microphone, 10.5 m away, at the given
// elevation (0 or 45 degrees); the output yaw then turns it to any azimuth.
void placeSourceAhead (VelmoraProcessor& p, float azimuthDegrees, bool elevated)
{
    p.setParameterByIndex (param::x, 0.0f);
    p.setParameterByIndex (param::depth, 0.5f);
    p.setParameterByIndex (param::width, 0.0f);
    p.setParameterByIndex (param::wet, 0.0f);
    p.setParameterByIndex (param::micZ, 1.5f);
    // The microphone is at 1.5 m, so 12 m puts the source 10.5 m higher at 10.5 m distance, which
    // is atan (10.5 / 10.5) = 45 degrees; 1.5 m keeps it level.
    p.setParameterByIndex (param::height, elevated ? 12.0f : 1.5f);
    p.setParameterByIndex (param::fieldYaw, azimuthDegrees);
}

Signal render (VelmoraProcessor& p, int length, int seed = 1)
{
    // Both inputs get the same seed, so left and right are identical and act as one mono source.
    return processInBlocks (p, { noise (length, seed), noise (length, seed) }, 512);
}

int loudestChannel (const Signal& out, size_t from)
{
    // A later channel must be strictly louder to win, so ties go to the lower index.
    int loudest = 0;
    for (size_t ch = 1; ch < out.size(); ++ch)
        if (rms (out[ch], from) > rms (out[(size_t) loudest], from))
            loudest = (int) ch;
    return loudest;
}
} // namespace

TEST (SpeakerLayout, ChannelTypesGiveTheirDirections)
{
    struct Case { CS::ChannelType type; float azimuth; float elevation; bool lfe; };
    // LFE2 is expected not to count as LFE, and the ambisonic and discrete types expect a zero
    // direction. Degrees become radians below, so -135 degrees expects about -2.356 rad.
    const Case cases[] = {
        { CS::left, 30, 0, false }, { CS::rightSurroundRear, -150, 0, false },
        { CS::topMiddle, 0, 90, false }, { CS::topRearRight, -135, 45, false },
        { CS::LFE, 0, 0, true }, { CS::LFE2, 0, 0, false }, { CS::wideLeft, 60, 0, false },
        { CS::ambisonicACN4, 0, 0, false }, { CS::discreteChannel0, 0, 0, false },
    };
    for (const auto& c : cases)
    {
        const auto d = speakerDirectionFor (c.type);
        EXPECT_FLOAT_EQ (d.azimuth, c.azimuth * 3.1415927f / 180.0f) << CS::getChannelTypeName (c.type);
        EXPECT_FLOAT_EQ (d.elevation, c.elevation * 3.1415927f / 180.0f);
        EXPECT_EQ (d.isLfe, c.lfe);
    }
    // Exact equality here, with topMiddle expected at 90 degrees in float radians.
    EXPECT_EQ (speakerDirectionFor (CS::topMiddle).elevation, 1.5707964f);
}

// Every speaker of every accepted layout, addressed by its channel type: a
// source in its direction is loudest there, and the LFE stays silent at -60 dB.
TEST (AmbisonicOutput, SourceInASpeakersDirectionIsLoudestThere)
{
    const CS layouts[] = { CS::create5point1(), CS::create7point1(), CS::create5point1point4(),
                           CS::create7point1point4(), CS::create7point1point6(), CS::create9point1point6() };

    for (const auto& layout : layouts)
    {
        for (int k = 0; k < layout.size(); ++k)
        {
            const auto type = layout.getTypeOfChannel (k);
            const auto name = CS::getChannelTypeName (type);
            const auto direction = speakerDirectionFor (type);
            // An LFE channel has no direction to steer a source towards.
            if (direction.isLfe)
                continue;

            auto p = makeProcessor (layout);
            // Any elevation above 0.1 rad, about 5.7 degrees, selects the 45 degree placement.
            placeSourceAhead (*p, direction.azimuth * 180.0f / 3.1415927f, direction.elevation > 0.1f);
            const auto out = render (*p, second / 2);

            EXPECT_EQ (loudestChannel (out, second / 4), k) << layout.getDescription() << ": " << name;
            const int lfe = layout.getChannelIndexForType (CS::LFE);
            // A layout without an LFE would give -1, which must not be used as an index.
            ASSERT_GE (lfe, 0);
            // The LFE peak must be exactly zero while the source is steered to a speaker.
            EXPECT_EQ (peakOf (out[(size_t) lfe]), 0.0f) << layout.getDescription();
        }
    }
}

TEST (AmbisonicOutput, OutputYawTurnsTheSceneToTheLeft)
{
    auto ahead = makeProcessor (CS::ambisonic (3));
    placeSourceAhead (*ahead, 0.0f, false);
    const auto front = render (*ahead, second / 2);

    auto turned = makeProcessor (CS::ambisonic (3));
    placeSourceAhead (*turned, 90.0f, false);
    const auto left = render (*turned, second / 2);

    // ACN 1 follows sin (azimuth), ACN 3 cos (azimuth).
    const size_t from = second / 4;
    // At azimuth 0, cos is 1 and sin is 0, so ACN 3 must be at least ten times ACN 1.
    EXPECT_GT (rms (front[3], from), 10.0f * rms (front[1], from));
    // At 90 degrees, sin is 1, so ACN 1 should take on the level that ACN 3 had at 0 degrees,
    // within 2 percent.
    EXPECT_NEAR (rms (left[1], from), rms (front[3], from), 0.02f * rms (front[3], from));
    EXPECT_LT (rms (left[3], from), 0.05f * rms (left[1], from));
    for (size_t i = from; i < front[0].size(); ++i)
        ASSERT_NEAR (left[0][i], front[0][i], 1.0e-5f); // the omnidirectional channel does not turn
}

TEST (AmbisonicOutput, LfeCarriesTheLowPassedOmniAboveTheFloor)
{
    auto full = makeProcessor (CS::create5point1());
    auto quiet = makeProcessor (CS::create5point1());
    full->setParameterByIndex (param::lfeGain, 0.0f);
    // -59.8 dB is a level ratio of 10^(-59.8 / 20), about 0.00102, and the test name places it
    // above the floor.
    quiet->setParameterByIndex (param::lfeGain, -59.8f);

    const auto a = render (*full, second / 4);
    const auto b = render (*quiet, second / 4);
    const int lfe = CS::create5point1().getChannelIndexForType (CS::LFE);
    const float expected = std::pow (10.0f, -59.8f / 20.0f);
    // At 0 dB the LFE must carry real signal, so the ratio is not taken against near silence.
    EXPECT_GT (rms (a[(size_t) lfe], second / 8), 1.0e-3f);
    EXPECT_NEAR (rms (b[(size_t) lfe], second / 8) / rms (a[(size_t) lfe], second / 8), expected, 0.01f * expected);
}

TEST (AmbisonicOutput, BypassOnSpeakersLeavesTheDryInputOnTheFirstTwo)
{
    auto p = makeProcessor (CS::create5point1());
    p->setParameterByIndex (param::bypass, 1.0f);
    const auto left = noise (second / 4, 2);
    const auto right = noise (second / 4, 3);
    const auto out = processInBlocks (*p, { left, right }, 512);
    // Only the final sample is checked on each channel.
    const size_t last = left.size() - 1;
    EXPECT_NEAR (out[0][last], left[last], 1.0e-4f);
    EXPECT_NEAR (out[1][last], right[last], 1.0e-4f);
    // Channels 2 to 5 of the 5.1 layout must stay near silent.
    for (size_t ch = 2; ch < 6; ++ch)
        EXPECT_LT (std::abs (out[ch][last]), 1.0e-4f) << ch;
}

TEST (AmbisonicOutput, BypassOnAmbisonicsIsTheDryInputAtThirtyDegreesWhateverTheYaw)
{
    const auto left = noise (second / 4, 4);
    const auto right = noise (second / 4, 5);
    float gainsL[kHoaChannels], gainsR[kHoaChannels];
    // 0.5235988 rad is 30 degrees, so left is encoded at +30 degrees and right at -30 degrees.
    encodeAzimuthElevation (0.5235988f, 0.0f, gainsL);
    encodeAzimuthElevation (-0.5235988f, 0.0f, gainsR);

    for (float yaw : { 0.0f, 90.0f })
    {
        auto p = makeProcessor (CS::ambisonic (3));
        p->setParameterByIndex (param::bypass, 1.0f);
        p->setParameterByIndex (param::fieldYaw, yaw);
        const auto out = processInBlocks (*p, { left, right }, 512);
        const size_t last = left.size() - 1;
        // Each ACN channel should hold half of each input times its encoding gain, and yaw 0 and
        // yaw 90 must give the same result.
        for (int c = 0; c < kHoaChannels; ++c)
            EXPECT_NEAR (out[(size_t) c][last], gainsL[c] * left[last] * 0.5f + gainsR[c] * right[last] * 0.5f, 1.0e-4f)
                << "yaw " << yaw << " ACN " << c;
    }
}

TEST (AmbisonicOutput, StereoDecodeAndDecoderChoice)
{
    auto classic = makeProcessor (CS::stereo());
    auto decoded = makeProcessor (CS::stereo());
    decoded->setParameterByIndex (param::hoaStereo, 1.0f);
    const auto a = render (*classic, second / 4);
    const auto b = render (*decoded, second / 4);
    EXPECT_GT (rms (b[0], second / 8), 0.001f);
    EXPECT_GT (std::abs (rms (a[0], second / 8) - rms (b[0], second / 8)), 1.0e-4f);
    // The reported output peak must equal the largest absolute sample in the final 512-sample
    // block of either channel.
    EXPECT_FLOAT_EQ (decoded->getOutputPeak(), std::max (peakOf ({ b[0].end() - 512, b[0].end() }),
                                                          peakOf ({ b[1].end() - 512, b[1].end() })));

    // With "useIR" on, the stereo path wins over the ambisonic decode.
    auto withIr = makeProcessor (CS::stereo());
    withIr->setParameterByIndex (param::hoaStereo, 1.0f);
    withIr->setParameterByIndex (param::useIR, 1.0f);
    const auto c = render (*withIr, second / 4);
    // Both renders use seed 1, so with useIR on the output must match the classic path sample for
    // sample.
    for (size_t i = 0; i < c[0].size(); ++i)
        ASSERT_FLOAT_EQ (c[0][i], a[0][i]);

    // The plain and the max-rE decoders differ.
    auto plain = makeProcessor (CS::create7point1point4());
    auto maxRE = makeProcessor (CS::create7point1point4());
    // Only the plain processor sets maxRE to 0, and the other keeps its default.
    plain->setParameterByIndex (param::maxRE, 0.0f);
    const auto d = render (*plain, second / 4);
    const auto e = render (*maxRE, second / 4);
    EXPECT_GT (std::abs (rms (d[0], second / 8) - rms (e[0], second / 8)), 1.0e-5f);
}
