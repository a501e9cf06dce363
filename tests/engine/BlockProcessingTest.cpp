/*
 * Checks the audio path of VelmoraProcessor over whole runs of blocks. makeProcessor sets a layout
 * and prepares each processor at 48 kHz. processInBlocks feeds it fixed-seed noise or DC, and the
 * returned channels are compared with other runs, with the dry input or with exact formulas. The
 * fade tests rely on the 5 ms one-pole coefficient from w5. The solo tests share state between
 * instances through the InstanceRegistry, so their results depend on the order in which instances
 * process and the registry is called.
 */
#include "ProcessorTestHelpers.h"
#include "registry/InstanceRegistry.h"
#include "support/Deadline.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

using namespace velmora;
using namespace velmora::test;
using CS = juce::AudioChannelSet;

namespace
{
// Every processor here is prepared at this rate, so 5 ms is 240 samples, and the fade and block
// lengths below are counted from that.
constexpr double rate = 48000.0;

// The layout is checked with EXPECT_TRUE, so a refused layout marks the test failed but still
// returns a processor prepared at 48 kHz with a block size of 512.
std::unique_ptr<VelmoraProcessor> makeProcessor (const CS& input = CS::stereo(), const CS& output = CS::stereo())
{
    auto p = std::make_unique<VelmoraProcessor>();
    EXPECT_TRUE (setLayout (*p, input, output));
    p->prepareToPlay (rate, 512);
    return p;
}

// Per-sample coefficient of a one-pole fade with a 5 ms time constant. At 48 kHz it is 1 -
// exp(-1/240), about 0.00416, so a fade from 1 has decayed to exp(-1), about 0.37, after 240
// samples.
float w5() { return (float) (1.0 - std::exp (-1.0 / (rate * 0.005))); }

// A and B in scene group 3, C in group 5, all prepared.
struct ThreeInstances
{
    // The member initialisers below run before this body, so all three processors are already
    // prepared when their groups are set.
    ThreeInstances()
    {
        a->setParameterByIndex (param::group, 3);
        b->setParameterByIndex (param::group, 3);
        c->setParameterByIndex (param::group, 5);
    }

    std::unique_ptr<VelmoraProcessor> a = makeProcessor(), b = makeProcessor(), c = makeProcessor();
};

// The level of ten blocks of 10 ms, measured once the 5 ms fades have settled.
float settledLevel (VelmoraProcessor& p)
{
    // Static, so every call feeds the same two 4800-sample noise channels (100 ms at 48 kHz), and
    // levels from separate calls compare like for like.
    static const Signal input { noise (4800, 19), noise (4800, 20) };
    // Measured from sample 2400 on, the last 50 ms. That is ten time constants of the 5 ms fade,
    // so a fade started at the first sample has less than exp(-10) of its step left.
    return rms (processInBlocks (p, input, 480)[0], 2400);
}
} // namespace

TEST (BlockProcessing, OutputDoesNotDependOnTheHostBlockSize)
{
    const Signal input { noise (5000, 1), noise (5000, 2) };
    std::vector<Signal> outputs;
    // The sizes include ones that leave a remainder of 5000, one above the 512 prepared for, and
    // single samples. Each size gets a fresh processor.
    for (int blockSize : { 128, 1000, 37, 4096, 1 })
    {
        auto p = makeProcessor();
        outputs.push_back (processInBlocks (*p, input, blockSize));
    }

    // Each run is compared sample by sample with the first, the 128-sample one; ASSERT stops at
    // the first mismatch and reports its case, channel and sample.
    for (size_t k = 1; k < outputs.size(); ++k)
        for (int ch = 0; ch < 2; ++ch)
            for (size_t i = 0; i < input[0].size(); ++i)
                ASSERT_FLOAT_EQ (outputs[k][(size_t) ch][i], outputs[0][(size_t) ch][i]) << "case " << k << " channel " << ch << " sample " << i;

    // Identical silent outputs would also pass the comparison, so the first run must carry real
    // signal.
    EXPECT_GT (rms (outputs[0][0]), 0.01f);
}

TEST (BlockProcessing, MonoInputFeedsChannelZeroToBothSides)
{
    const auto signal = noise (3000, 3);
    auto mono = makeProcessor (CS::mono(), CS::stereo());
    auto stereo = makeProcessor();

    // The mono processor gets one input channel, and its output must match a stereo processor fed
    // that signal on both sides.
    const auto fromMono = processInBlocks (*mono, { signal }, 512);
    const auto fromStereo = processInBlocks (*stereo, { signal, signal }, 512);
    for (int ch = 0; ch < 2; ++ch)
        for (size_t i = 0; i < signal.size(); ++i)
            ASSERT_FLOAT_EQ (fromMono[(size_t) ch][i], fromStereo[(size_t) ch][i]);

    // Bypassed, the dry signal is channel 0 on both sides.
    mono->setParameterByIndex (param::bypass, 1.0f);
    // Another 3000 samples are 12.5 time constants of the bypass crossfade, so by the last sample
    // the processed part is a few millionths and the right side should hold input channel 0.
    const auto bypassed = processInBlocks (*mono, { signal }, 512);
    EXPECT_NEAR (bypassed[1].back(), signal.back(), 1.0e-3f);
}

TEST (BlockProcessing, EmptyOrOneChannelBuffersAreLeftAlone)
{
    auto p = makeProcessor();
    processInBlocks (*p, { noise (2048, 4), noise (2048, 5) }, 2048);
    const float peak = p->getOutputPeak();
    ASSERT_GT (peak, 0.0f);

    juce::MidiBuffer midi;
    juce::AudioBuffer<float> empty (2, 0);
    p->processBlock (empty, midi);

    // One channel where the stereo layout expects two. The buffer must come back untouched, and
    // the peak must keep the value from the last real block, so neither this call nor the empty
    // one moves the meter.
    juce::AudioBuffer<float> single (1, 64);
    single.clear();
    single.setSample (0, 3, 0.25f);
    p->processBlock (single, midi);
    EXPECT_FLOAT_EQ (single.getSample (0, 3), 0.25f);
    EXPECT_FLOAT_EQ (p->getOutputPeak(), peak);
}

TEST (BlockProcessing, LayoutChangedWithoutPrepareGivesSilence)
{
    auto p = makeProcessor();
    processInBlocks (*p, { noise (512, 6), noise (512, 7) }, 512);
    const float peak = p->getOutputPeak();

    // The layout changes to 5.1 without prepareToPlay. Until the processor is prepared again,
    // every output channel must be exactly zero and the peak must not change.
    ASSERT_TRUE (setLayout (*p, CS::stereo(), CS::create5point1()));
    const auto out = processInBlocks (*p, { noise (512, 8), noise (512, 9) }, 512);
    for (const auto& channel : out)
        EXPECT_EQ (peakOf (channel), 0.0f);
    EXPECT_FLOAT_EQ (p->getOutputPeak(), peak);

    // Preparing again at the same rate brings the sound back on the first channel.
    p->prepareToPlay (rate, 512);
    const auto after = processInBlocks (*p, { noise (2048, 8), noise (2048, 9) }, 512);
    EXPECT_GT (peakOf (after[0]), 0.0f);
}

// A rate outside 8 kHz to 768 kHz (none at all, negative, not a number, or
// one whose lines would not fit in memory) is refused: silence until a rate
// it can take, no exception, no hang, and then the same sound as ever.
TEST (BlockProcessing, UnsupportedSampleRatesLeaveItSilentAndUnharmed)
{
    const Signal input { noise (8192, 10), noise (8192, 11) };
    // Reference run from a fresh processor, used below to show that a refused rate leaves no
    // trace.
    const auto expected = processInBlocks (*makeProcessor(), input, 512);
    ASSERT_GT (rms (expected[0]), 0.01f);

    constexpr double inf = std::numeric_limits<double>::infinity();
    // Zero, a tiny positive rate, negative, NaN, both infinities, one hertz outside each end of
    // the range, and a rate too large to allocate for.
    for (const double refused : { 0.0, 1.0e-300, -48000.0, std::numeric_limits<double>::quiet_NaN(), inf, -inf,
                                  7999.0, 768001.0, 1.0e300 })
    {
        SCOPED_TRACE (refused);
        // Each case runs under a deadline, so a hang in prepareToPlay or in processing fails with
        // the rate named.
        finishWithin (kHostileInputDeadline, "prepareToPlay at " + std::to_string (refused), [&]
        {
            auto p = makeProcessor();
            // Processing first leaves a tail in the processor. The exact equality after preparing
            // at 48 kHz again shows that neither that tail nor the refused rate survives.
            processInBlocks (*p, input, 512);
            EXPECT_NO_THROW (p->prepareToPlay (refused, 512));
            for (const auto& channel : processInBlocks (*p, input, 512))
                EXPECT_EQ (peakOf (channel), 0.0f);

            p->prepareToPlay (rate, 512);
            EXPECT_EQ (processInBlocks (*p, input, 512), expected);
        });
    }

    // Both ends of the range are accepted; 0.2 s is 1600 samples at 8 kHz and 153600 at 768 kHz.
    for (const double taken : { 8000.0, 768000.0 })
    {
        SCOPED_TRACE (taken);
        auto p = makeProcessor();
        p->prepareToPlay (taken, 512);
        const int length = (int) (taken * 0.2); // past the direct sound's arrival
        EXPECT_GT (rms (processInBlocks (*p, { noise (length, 12), noise (length, 13) }, 512)[0]), 0.01f);
    }
}

TEST (BlockProcessing, MuteFadesWithAFiveMillisecondTimeConstant)
{
    // Bypassed first, so the output is the plain DC input and the mute law shows alone.
    auto p = makeProcessor();
    p->setParameterByIndex (param::bypass, 1.0f);
    // 9600 samples of bypassed DC are 40 time constants, so the crossfade has reached dry and the
    // output is 1 before the mute starts.
    const std::vector<float> dc (9600, 1.0f);
    processInBlocks (*p, { dc, dc }, 480);

    p->setParameterByIndex (param::mute, 1.0f);
    const auto out = processInBlocks (*p, { std::vector<float> (480, 1.0f), std::vector<float> (480, 1.0f) }, 480);
    // A one-pole fade to zero leaves a gain of (1 - w5)^(n+1) after n+1 samples. At n = 239 that
    // is (1 - w5)^240 = exp(-1), which the next line also checks as 0.37.
    for (int n : { 0, 100, 239, 479 })
        EXPECT_NEAR (out[0][(size_t) n], std::pow (1.0f - w5(), (float) (n + 1)), 2.0e-4f) << n;
    EXPECT_NEAR (out[0][239], 0.37f, 0.01f);
}

TEST (BlockProcessing, BypassCrossfadesFromProcessedToDry)
{
    const auto signal = noise (4800, 10);
    auto processed = makeProcessor();
    // Wet reference: an unbypassed processor fed the same signal, giving what the bypassed one
    // crossfades away from.
    const auto wet = processInBlocks (*processed, { signal, signal }, 480);

    auto bypassed = makeProcessor();
    bypassed->setParameterByIndex (param::bypass, 1.0f);
    const auto out = processInBlocks (*bypassed, { signal, signal }, 480);

    // The first sample is almost fully processed, the last fully dry.
    const float mix0 = w5();
    // After one sample the dry weight is w5, about 0.00416, so the first output is about 99.6% of
    // the wet reference.
    EXPECT_NEAR (out[0][0], (1.0f - mix0) * wet[0][0] + mix0 * signal[0], 1.0e-6f);
    // 4800 samples are 20 time constants, so the last sample is dry to within 1e-4.
    EXPECT_NEAR (out[0].back(), signal.back(), 1.0e-4f);
}

// Nor does input so large that the room's sums overflow (one such sample left
// the reverberation's state infinite, and the output NaN, for good).
TEST (BlockProcessing, NonFiniteInputNeverReachesTheOutput)
{
    // A stereo and a 16-channel third-order ambisonic output, each with processing on and
    // bypassed.
    for (const auto& output : { CS::stereo(), CS::ambisonic (3) })
    for (bool bypass : { false, true })
    {
        SCOPED_TRACE (output.getDescription() + (bypass ? ", bypassed" : ""));
        auto p = makeProcessor (CS::stereo(), output);
        p->setParameterByIndex (param::bypass, bypass ? 1.0f : 0.0f);
        auto left = noise (2048, 11);
        auto right = noise (2048, 12);
        // Isolated NaN and infinities on both channels, then 100 samples of the largest float on
        // both.
        left[100] = std::numeric_limits<float>::quiet_NaN();
        right[700] = std::numeric_limits<float>::infinity();
        left[900] = -std::numeric_limits<float>::infinity();
        for (size_t i = 1200; i < 1300; ++i)
            left[i] = right[i] = std::numeric_limits<float>::max();

        const auto out = processInBlocks (*p, { left, right }, 256);
        // A clean run afterwards checks that nothing non-finite stayed in the processor's state.
        const auto after = processInBlocks (*p, { noise (4096, 13), noise (4096, 14) }, 256);
        for (const auto* signal : { &out, &after })
            for (const auto& channel : *signal)
                for (float x : channel)
                    ASSERT_TRUE (std::isfinite (x) && (x == 0.0f || std::abs (x) >= std::numeric_limits<float>::min()));
        EXPECT_TRUE (std::isfinite (p->getOutputPeak()));
    }
}

TEST (BlockProcessing, NonFiniteParametersCountAsDefaults)
{
    auto reference = makeProcessor (CS::stereo(), CS::create5point1());
    auto p = makeProcessor (CS::stereo(), CS::create5point1());
    // Five parameters get NaN through setValue directly; the output must equal a processor left at
    // its defaults, sample for sample on all six 5.1 channels.
    for (int index : { (int) param::x, (int) param::wet, (int) param::fieldYaw, (int) param::lfeGain, (int) param::wetHigh })
        p->parameters.getParameter (ParameterTable[(size_t) index].id)->setValue (std::numeric_limits<float>::quiet_NaN());

    const Signal input { noise (2048, 15), noise (2048, 16) };
    const auto expected = processInBlocks (*reference, input, 512);
    const auto out = processInBlocks (*p, input, 512);
    for (size_t ch = 0; ch < out.size(); ++ch)
        for (size_t i = 0; i < out[ch].size(); ++i)
            ASSERT_FLOAT_EQ (out[ch][i], expected[ch][i]);
}

TEST (BlockProcessing, OutputPeakIsTheLargestOutputSample)
{
    auto p = makeProcessor();
    const auto out = processInBlocks (*p, { noise (1024, 17), noise (1024, 18) }, 1024);
    // The meter covers both channels: after one 1024-sample block it must equal the larger of the
    // two channels' peaks.
    EXPECT_FLOAT_EQ (p->getOutputPeak(), std::max (peakOf (out[0]), peakOf (out[1])));
}

TEST (BlockProcessing, SoloSilencesOnlyTheOthersOfItsGroup)
{
    ThreeInstances instances;
    auto& [a, b, c] = instances;

    // Everyone processes once so each word is current.
    for (auto* p : { a.get(), b.get(), c.get() })
        settledLevel (*p);

    // A is soloed and then processes before B and C are measured. B shares group 3 and falls
    // silent, while C in group 5 keeps playing.
    a->setParameterByIndex (param::solo, 1);
    settledLevel (*a);
    EXPECT_GT (settledLevel (*a), 0.01f);
    EXPECT_LT (settledLevel (*b), 1.0e-6f);
    EXPECT_GT (settledLevel (*c), 0.01f);

    // With two soloists in the group, both play.
    b->setParameterByIndex (param::solo, 1);
    settledLevel (*b);
    EXPECT_GT (settledLevel (*a), 0.01f);
    EXPECT_GT (settledLevel (*b), 0.01f);

    // Both are unsoloed, and A processes once more before B is measured; B plays again.
    b->setParameterByIndex (param::solo, 0);
    a->setParameterByIndex (param::solo, 0);
    settledLevel (*a);
    EXPECT_GT (settledLevel (*b), 0.01f);
}

// The group's silence follows the solo parameters whether or not the soloist
// processes. A (group 3) is soloed and processes, B (group 3) is silent, C
// (group 5) plays; then the host stops processing A or deactivates it, and
// A's solo goes off by the host (a parameter flush, which in VST3 is a block
// of no samples), by another instance's editor through the registry, or A
// moves to group 5, by the host or with its whole group from an editor: each
// step is heard from the others' next block.
TEST (BlockProcessing, SilenceFollowsTheSoloParametersWhetherOrNotTheSoloistProcesses)
{
    // Each step acts on A, then states whether B (A's group) and C (group 5) should be heard.
    struct Step { const char* what; std::function<void (VelmoraProcessor& a)> action; bool bPlays; bool cPlays; };
    // Sets a parameter as a host does: the plain value is converted to the normalised range and
    // notified, then an empty block delivers it to A.
    const auto hostSets = [] (VelmoraProcessor& a, int index, float value)
    {
        auto* parameter = a.parameters.getParameter (ParameterTable[(size_t) index].id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
        juce::AudioBuffer<float> flush (2, 0);
        juce::MidiBuffer midi;
        a.processBlock (flush, midi);
    };
    const auto deactivate = [] (VelmoraProcessor& a) { a.releaseResources(); };
    const auto prepare = [] (VelmoraProcessor& a) { a.prepareToPlay (rate, 512); };
    const auto unsoloByHost = [&] (VelmoraProcessor& a) { hostSets (a, param::solo, 0.0f); };
    const auto unsoloByEditor = [] (VelmoraProcessor& a)
    {
        InstanceRegistry::get().setParameter (a.getInstanceId().toStdString(), param::solo, 0.0f, false);
    };
    const auto moveToGroup5 = [&] (VelmoraProcessor& a) { hostSets (a, param::group, 5.0f); };
    // B's row moved in an editor with its scene group, as scene-wide controls are.
    const auto groupMovedByEditor = [] (VelmoraProcessor& a)
    {
        // Every member of group 3 except A is given group 5 with the final flag true. The
        // expectations, where B and C both fall silent, show A moving to group 5 along with B.
        for (const auto& info : InstanceRegistry::get().snapshotGroup (3))
            if (info.id != a.getInstanceId().toStdString())
                InstanceRegistry::get().setParameter (info.id, param::group, 5.0f, true);
    };
    const auto nothing = [] (VelmoraProcessor&) {};

    // Each inner vector is one sequence run on fresh instances, step by step. For example,
    // deactivating A lets B play, and preparing A again silences B while A's solo is still on.
    const std::vector<Step> cases[] {
        { { "deactivated", deactivate, true, true }, { "prepared again", prepare, false, true } },
        { { "not processed", nothing, false, true }, { "solo off by a host's flush", unsoloByHost, true, true } },
        { { "deactivated", deactivate, true, true }, { "solo off by a host's flush", unsoloByHost, true, true },
          { "prepared again", prepare, true, true } },
        { { "not processed", nothing, false, true }, { "solo off by another editor", unsoloByEditor, true, true } },
        { { "not processed", nothing, false, true }, { "moved to group 5 by the host", moveToGroup5, true, false } },
        { { "not processed", nothing, false, true }, { "moved to group 5 with B by another editor", groupMovedByEditor, false, false },
          { "deactivated", deactivate, true, true } },
    };

    // Playing again is heard in the second half of the very next block.
    const Signal oneBlock { noise (480, 27), noise (480, 28) };
    // Fading in, the 5 ms law reaches about 63% gain after 240 samples, so the second half of one
    // 480-sample block already shows the level.
    const auto playsFromItsNextBlock = [&] (VelmoraProcessor& p) { return rms (processInBlocks (p, oneBlock, 480)[0], 240) > 0.01f; };
    const auto expectPlays = [&] (VelmoraProcessor& p, bool plays)
    {
        // Silence is measured with settledLevel instead, because a fade out needs several time
        // constants to fall below 1e-4.
        if (plays)
            EXPECT_TRUE (playsFromItsNextBlock (p));
        else
            EXPECT_LT (settledLevel (p), 1.0e-4f);
    };

    for (const auto& steps : cases)
    {
        ThreeInstances instances;
        auto& [a, b, c] = instances;
        // Every sequence starts the same way: A soloed and processed, B silent and C playing.
        // These are asserted, so a broken start skips the steps.
        a->setParameterByIndex (param::solo, 1);
        settledLevel (*a);
        ASSERT_LT (settledLevel (*b), 1.0e-6f);
        ASSERT_GT (settledLevel (*c), 0.01f);

        for (const auto& step : steps)
        {
            SCOPED_TRACE (step.what);
            step.action (*a);
            {
                SCOPED_TRACE ("B");
                expectPlays (*b, step.bPlays);
            }
            {
                SCOPED_TRACE ("C");
                expectPlays (*c, step.cPlays);
            }
            // Settled, for the next step.
            settledLevel (*b);
            settledLevel (*c);
        }
    }
}

TEST (BlockProcessing, InstanceWithoutSlotIgnoresSolo)
{
    std::vector<std::unique_ptr<VelmoraProcessor>> fill;
    // Instances are created until the last registry slot is taken. They are never prepared, so the
    // soloist and the other instance are prepared below before they process.
    while (InstanceRegistry::get().slotWords[kNumSlots - 1].load() == 0)
        fill.push_back (std::make_unique<VelmoraProcessor>());

    auto unlinked = makeProcessor();
    // With every slot in use, the next processor gets slot -1.
    ASSERT_EQ (unlinked->getRegistrySlot(), -1);
    auto& soloist = *fill.front();
    soloist.setParameterByIndex (param::solo, 1);
    soloist.prepareToPlay (rate, 512);
    const Signal input { noise (4800, 21), noise (4800, 22) };
    processInBlocks (soloist, input, 480);

    // The unlinked instance keeps playing while the first registered instance is soloed.
    EXPECT_GT (rms (processInBlocks (*unlinked, input, 480)[0], 2400), 0.01f);

    // Its own solo silences nobody.
    soloist.setParameterByIndex (param::solo, 0);
    processInBlocks (soloist, input, 480);
    unlinked->setParameterByIndex (param::solo, 1);
    processInBlocks (*unlinked, input, 480);
    auto& other = *fill.back();
    other.prepareToPlay (rate, 512);
    // fill.back() is registered and must still play after the unlinked instance has soloed and
    // processed.
    EXPECT_GT (rms (processInBlocks (other, input, 480)[0], 2400), 0.01f);
}

TEST (BlockProcessing, ResetSilencesTheTail)
{
    auto p = makeProcessor();
    processInBlocks (*p, { noise (4800, 23), noise (4800, 24) }, 480);
    // reset comes right after 100 ms of noise; exact zeros on both channels afterwards show that
    // no tail survives it.
    p->reset();
    const std::vector<float> silence (4800, 0.0f);
    const auto out = processInBlocks (*p, { silence, silence }, 480);
    EXPECT_EQ (peakOf (out[0]), 0.0f);
    EXPECT_EQ (peakOf (out[1]), 0.0f);
}

TEST (BlockProcessing, NoHeapAllocationInAnyPath)
{
    struct Case { const char* name; CS output; bool hoaStereo; bool solo; };
    const Case cases[] = {
        { "stereo", CS::stereo(), false, false },
        { "stereo soloed", CS::stereo(), false, true },
        { "HOA stereo decode", CS::stereo(), true, false },
        { "5.1", CS::create5point1(), false, false },
        { "9.1.6 soloed", CS::create9point1point6(), false, true },
        { "third-order ambisonics", CS::ambisonic (3), false, false },
    };

    auto other = makeProcessor(); // someone to scan past
    for (const auto& c : cases)
    {
        auto p = makeProcessor (CS::stereo(), c.output);
        p->setParameterByIndex (param::hoaStereo, c.hoaStereo ? 1.0f : 0.0f);
        p->setParameterByIndex (param::solo, c.solo ? 1.0f : 0.0f);

        // Every layout case, including the stereo decode of HOA and the soloed ones, must process
        // without a single allocation.
        EXPECT_EQ (allocationsWhileProcessing (*p, 20, 1000), 0u) << c.name;
    }
}
