#include "ImpulseFiles.h"
#include "ProcessorTestHelpers.h"

#include <gtest/gtest.h>

#include <thread>

using namespace velmora;
using namespace velmora::test;

namespace
{
constexpr double rate = 48000.0;
constexpr int chunk = 128;

// A processor beside a bare renderer fed the same input in the same chunks:
// the renderer shows what the processor's algorithmic room and direct sound are.
struct ImportedResponse : ::testing::Test
{
    TemporaryFolder temp;
    VelmoraProcessor processor;
    SpatialRenderer reference;

    struct Run
    {
        std::vector<float> outL, outR, algL, algR, directL, directR;
    };

    void SetUp() override
    {
        processor.prepareToPlay (rate, chunk);
        reference.prepare (rate);
    }

    // A unit impulse, so the convolved signal is the direct sound itself.
    void loadUnitImpulse (bool enableUseIR = true)
    {
        const auto file = temp.file ("unit.wav");
        ASSERT_TRUE (writeAudioFile (file, AudioFileKind::wavFloat, 1, 2, rate,
                                     [] (int, int i) { return i == 0 ? 1.0f : 0.0f; }));
        ASSERT_EQ (processor.loadImpulseResponse (file, enableUseIR), juce::String());

        // The convolution builds the response in the background and takes it
        // over while processing: keep processing (the reference in step) until
        // it is in use, then let its own 50 ms crossfade finish.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (10);
        while (! processor.isImpulseResponseInUse())
        {
            ASSERT_LT (std::chrono::steady_clock::now(), deadline) << "the convolution never took the response over";
            run (std::vector<float> (chunk, 0.0f), std::vector<float> (chunk, 0.0f));
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
        run (std::vector<float> (38 * chunk, 0.0f), std::vector<float> (38 * chunk, 0.0f));
    }

    Run run (const std::vector<float>& left, const std::vector<float>& right)
    {
        Run r;
        juce::AudioBuffer<float> buffer (2, chunk);
        juce::MidiBuffer midi;
        float algL[chunk], algR[chunk], dL[chunk], dR[chunk];
        for (size_t start = 0; start < left.size(); start += chunk)
        {
            buffer.copyFrom (0, 0, left.data() + start, chunk);
            buffer.copyFrom (1, 0, right.data() + start, chunk);
            processor.processBlock (buffer, midi);

            RenderParams params;
            for (int i = 0; i < RenderParams::numFields; ++i)
                params.*renderParamFields[i] = processor.getRawParameter (renderParamIndices[i]);
            reference.process (left.data() + start, right.data() + start, algL, algR, chunk, params, dL, dR);

            for (int i = 0; i < chunk; ++i)
            {
                r.outL.push_back (buffer.getSample (0, i));
                r.outR.push_back (buffer.getSample (1, i));
                r.algL.push_back (algL[i]);
                r.algR.push_back (algR[i]);
                r.directL.push_back (dL[i]);
                r.directR.push_back (dR[i]);
            }
        }
        return r;
    }

    Run settle() { return run (noise (48000, 7), noise (48000, 8)); }
};

float delayed (const std::vector<float>& v, size_t i, size_t delay) { return i >= delay ? v[i - delay] : 0.0f; }

// What the wet predelay returns for a delay of d samples (1 = the sample just
// written), interpolating between the two neighbours.
float readBack (const std::vector<float>& v, size_t i, float d)
{
    const auto whole = (size_t) std::floor (d);
    const float fraction = d - (float) whole;
    return (1.0f - fraction) * delayed (v, i, whole - 1) + fraction * delayed (v, i, whole);
}
} // namespace

TEST_F (ImportedResponse, OffLeavesTheAlgorithmicRoom)
{
    loadUnitImpulse (false);
    const auto r = settle();
    for (size_t i = 0; i < r.outL.size(); ++i)
    {
        ASSERT_EQ (r.outL[i], r.algL[i]);
        ASSERT_EQ (r.outR[i], r.algR[i]);
    }
}

// With a unit response and a 10 ms predelay, the output is
// dryGain x direct + wetGain x direct delayed by 479 samples.
// A restored state that names no response, or one that cannot be loaded,
// leaves none in use: "Use imported IR" switched on afterwards plays the
// algorithmic room, not the response loaded before, which the state does not name.
TEST_F (ImportedResponse, RestoredStateWithoutItsResponseLeavesNoneInUse)
{
    const juce::String paths[] { "", temp.file ("gone.wav").getFullPathName() };
    for (const auto& path : paths)
    {
        SCOPED_TRACE ("impulsePath \"" + path + "\"");
        loadUnitImpulse();

        juce::MemoryBlock blob;
        {
            VelmoraProcessor other;
            other.parameters.state.setProperty ("impulsePath", path, nullptr);
            other.getStateInformation (blob);
        }
        processor.setStateInformation (blob.getData(), (int) blob.getSize());
        EXPECT_FALSE (processor.hasLoadedImpulseResponse());

        settle(); // long enough to hear any response, and for the crossfade to end
        processor.setParameterByIndex (param::useIR, 1.0f);
        const auto r = settle();
        EXPECT_FALSE (processor.isImpulseResponseInUse());
        for (size_t i = 0; i < r.outL.size(); ++i)
        {
            ASSERT_EQ (r.outL[i], r.algL[i]) << "sample " << i;
            ASSERT_EQ (r.outR[i], r.algR[i]) << "sample " << i;
        }
    }
}

TEST_F (ImportedResponse, BalanceLawsAndPolarity)
{
    struct Case { float mode, wet, globalWet, invert, dryGain, wetGain; };
    const Case cases[] = {
        { 0, 0.35f, 0.0f, 0, 0.65f, 0.35f },
        { 0, 0.0f, 0.0f, 0, 1.0f, 0.0f },
        { 2, 1.0f, 0.0f, 0, 0.5f, 0.5f },
        { 1, 0.9f, 0.5f, 0, 0.25f, 0.75f },  // the sum is limited to 1 before the factor
        { 0, 0.9f, 0.5f, 0, 0.0f, 1.0f },
        { 0, 0.35f, 0.0f, 1, 0.65f, -0.35f }, // only the convolved part changes sign
    };

    processor.setParameterByIndex (param::predelay, 10.0f);
    loadUnitImpulse();

    for (const auto& c : cases)
    {
        processor.setParameterByIndex (param::mode, c.mode);
        processor.setParameterByIndex (param::wet, c.wet);
        processor.setParameterByIndex (param::globalWet, c.globalWet);
        processor.setParameterByIndex (param::invertWet, c.invert);
        const auto r = settle();
        for (size_t i = 24000; i < r.outL.size(); i += 7)
        {
            const float expectedL = c.dryGain * r.directL[i] + c.wetGain * delayed (r.directL, i, 479);
            const float expectedR = c.dryGain * r.directR[i] + c.wetGain * delayed (r.directR, i, 479);
            ASSERT_NEAR (r.outL[i], expectedL, 1.0e-4f) << "mode " << c.mode << " wet " << c.wet << " sample " << i;
            ASSERT_NEAR (r.outR[i], expectedR, 1.0e-4f);
        }
    }
}

TEST_F (ImportedResponse, PredelayReadsAfterTheWrite)
{
    // Up to 0.01 ms the line is written but not read; 0.02 ms reads at 0.96,
    // limited to 1 (the sample just written); 250 ms reads 12000 samples back
    // (the single-precision product lands a hair beyond 12000).
    struct Case { float predelayMs; float readAt; };
    const Case cases[] = { { 0.0f, 1.0f }, { 0.01f, 1.0f }, { 0.02f, 1.0f }, { 10.0f, 480.0f },
                           { 250.0f, 48000.0f * 250.0f * 0.001f } };

    processor.setParameterByIndex (param::wet, 1.0f);
    processor.setParameterByIndex (param::globalWet, 0.5f); // the balance is 1: wet only
    loadUnitImpulse();
    for (const auto& c : cases)
    {
        processor.setParameterByIndex (param::predelay, c.predelayMs);
        const auto r = settle();
        for (size_t i = 24000; i < r.outL.size(); i += 5)
            ASSERT_NEAR (r.outL[i], readBack (r.directL, i, c.readAt), 5.0e-5f) << c.predelayMs << " ms, sample " << i;
    }
}

TEST_F (ImportedResponse, ShelvesShapeOnlyTheirEnd)
{
    // A steady input makes the direct sound steady: only the low shelf acts on it.
    struct Case { float wetLow, wetHigh, gainAtDc; };
    const Case cases[] = { { 0, 0, 1.0f }, { 12, 0, 3.9810717f }, { -12, 0, 0.25118864f }, { 0, 12, 1.0f } };

    processor.setParameterByIndex (param::wet, 1.0f);
    processor.setParameterByIndex (param::globalWet, 0.5f);
    loadUnitImpulse();
    for (const auto& c : cases)
    {
        processor.setParameterByIndex (param::wetLow, c.wetLow);
        processor.setParameterByIndex (param::wetHigh, c.wetHigh);
        const std::vector<float> dc (48000, 0.25f);
        const auto r = run (dc, dc);
        const size_t last = r.outL.size() - 1;
        EXPECT_NEAR (r.outL[last] / r.directL[last], c.gainAtDc, 1.0e-3f) << c.wetLow << " / " << c.wetHigh;
    }
}

TEST_F (ImportedResponse, SwitchingCrossfadesInFiveMilliseconds)
{
    processor.setParameterByIndex (param::predelay, 10.0f);
    loadUnitImpulse (false);
    const auto before = settle();

    processor.setParameterByIndex (param::useIR, 1.0f);
    const auto r = run (noise (2048, 9), noise (2048, 10));

    // The predelay line kept running while the response was off.
    auto direct = before.directL;
    direct.insert (direct.end(), r.directL.begin(), r.directL.end());
    const size_t origin = before.directL.size();

    const float w5 = (float) (1.0 - std::exp (-1.0 / (rate * 0.005)));
    for (size_t n : { (size_t) 0, (size_t) 239, (size_t) 1000, (size_t) 2047 })
    {
        const float mix = 1.0f - std::pow (1.0f - w5, (float) (n + 1));
        const float imported = 0.65f * r.directL[n] + 0.35f * delayed (direct, origin + n, 479);
        EXPECT_NEAR (r.outL[n], mix * imported + (1.0f - mix) * r.algL[n], 2.0e-4f) << n;
    }
}

TEST_F (ImportedResponse, ProcessingWithAResponseAllocatesNothing)
{
    loadUnitImpulse();
    EXPECT_EQ (allocationsWhileProcessing (processor, 20, 1000), 0u);
}
