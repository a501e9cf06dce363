/*
 * Tests how VelmoraProcessor loads imported impulse responses. The ProcessorIr fixture prepares
 * one processor and writes small stereo WAV files into a temporary folder. Each test calls
 * loadImpulseResponse, which returns an empty string on success and a message on failure. It then
 * checks the recorded impulse path, the useIR parameter, what the host was told, and how many
 * responses wait in the queue. A queued response is taken over only inside processBlock, one per
 * processed block, so tests process blocks to drain the queue and count allocations while they do.
 */
#include "ImpulseFiles.h"
#include "ProcessorIrTestHelpers.h"
#include "ProcessorTestHelpers.h"
#include "support/AllocationGuard.h"

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::test;

namespace
{

// Compared by exact equality, so any change to the processor's wording must be made here too.
const juce::String stereoOnlyMessage =
    "Imported mono/stereo IR currently requires stereo output; use the algorithmic room for HOA/surround output";

struct ProcessorIr : ::testing::Test
{
    TemporaryFolder temp;
    VelmoraProcessor processor;

    // The default is 4800 samples at 48 kHz, 0.1 s of 16-bit stereo. EXPECT rather than ASSERT
    // lets the test go on and report the later failures too.
    juce::File writeResponse (const juce::String& name, int length = 4800, double rate = 48000.0)
    {
        const auto file = temp.file (name);
        EXPECT_TRUE (writeAudioFile (file, AudioFileKind::wav16, 2, length, rate));
        return file;
    }

    // Every test starts at 48 kHz with 512-sample blocks; the length-limit test depends on this
    // rate.
    void SetUp() override { processor.prepareToPlay (48000.0, 512); }
};

TEST_F (ProcessorIr, NonStereoOutputRefusesBeforeLookingAtTheFile)
{
    const auto good = writeResponse ("good.wav");
    for (const auto& output : { juce::AudioChannelSet::create5point1(),
                                juce::AudioChannelSet::create7point1point4(),
                                juce::AudioChannelSet::ambisonic (3) })
    {
        SCOPED_TRACE (output.getDescription());
        ASSERT_TRUE (setLayout (processor, juce::AudioChannelSet::stereo(), output));
        // A missing file gets the same layout message as a good one, which shows the output layout
        // is checked before the file is opened.
        EXPECT_EQ (processor.loadImpulseResponse (temp.file ("missing.wav"), true), stereoOnlyMessage);
        EXPECT_EQ (processor.loadImpulseResponse (good, true), stereoOnlyMessage);
    }

    // After six refusals across three layouts, nothing was queued, no path was recorded and useIR
    // was never switched on.
    EXPECT_EQ (processor.getNumQueuedImpulseResponses(), 0);
    EXPECT_EQ (impulsePathOf (processor), juce::String());
    EXPECT_EQ (processor.getRawParameter (param::useIR), 0.0f);

    ASSERT_TRUE (setLayout (processor, juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo()));
    EXPECT_EQ (processor.loadImpulseResponse (good, true), juce::String());
}

TEST_F (ProcessorIr, SuccessRecordsThePathAndSwitchesUseIrOnOnlyWhenAsked)
{
    const auto first = writeResponse ("first.wav");
    const auto second = writeResponse ("second.wav");
    // Records what reaches the host for useIR: the begun and ended gestures and each normalised
    // value sent.
    HostParameterLog host (processor, param::useIR);

    EXPECT_EQ (processor.loadImpulseResponse (first, false), juce::String());
    EXPECT_EQ (impulsePathOf (processor), first.getFullPathName());
    EXPECT_EQ (processor.getRawParameter (param::useIR), 0.0f);
    EXPECT_EQ (host.gesturesBegun, 0);

    EXPECT_EQ (processor.loadImpulseResponse (second, true), juce::String());
    EXPECT_EQ (impulsePathOf (processor), second.getFullPathName());
    EXPECT_EQ (processor.getRawParameter (param::useIR), 1.0f);
    // Switching useIR on is wrapped in exactly one begin/end gesture pair carrying the single
    // value 1.
    EXPECT_EQ (host.gesturesBegun, 1);
    EXPECT_EQ (host.gesturesEnded, 1);
    EXPECT_EQ (host.normalisedValues, std::vector<float> { 1.0f });
    EXPECT_EQ (processor.describeOutputFormat(), "Stereo / imported IR");

    // With "useIR" already on, a load that does not enable it leaves it on.
    EXPECT_EQ (processor.loadImpulseResponse (first, false), juce::String());
    EXPECT_EQ (processor.getRawParameter (param::useIR), 1.0f);
    EXPECT_EQ (host.gesturesBegun, 1);
}

TEST_F (ProcessorIr, FailedLoadChangesNothing)
{
    const auto good = writeResponse ("good.wav");
    const auto withNan = temp.file ("nan.wav");
    ASSERT_TRUE (writeAudioFile (withNan, AudioFileKind::wavFloat, 2, 480, 48000.0,
                                 [] (int, int i) { return i == 7 ? std::numeric_limits<float>::quiet_NaN() : 0.5f; }));

    ASSERT_EQ (processor.loadImpulseResponse (good, false), juce::String());
    HostParameterLog host (processor, param::useIR);

    // The three failures are a NaN sample, a one-sample file below the two-sample minimum, and a
    // file that does not exist.
    for (const auto& file : { withNan, writeResponse ("short.wav", 1), temp.file ("missing.wav") })
    {
        EXPECT_NE (processor.loadImpulseResponse (file, true), juce::String()) << file.getFileName();
        EXPECT_EQ (impulsePathOf (processor), good.getFullPathName());
        EXPECT_EQ (processor.getRawParameter (param::useIR), 0.0f);
        // The one queued response is the earlier good load; no block has run in this test to take
        // it over.
        EXPECT_EQ (processor.getNumQueuedImpulseResponses(), 1);
    }
    EXPECT_EQ (host.gesturesBegun, 0);
    // The NaN file is refused with its own message, not a generic one.
    EXPECT_EQ (processor.loadImpulseResponse (withNan, true), "IR contains non-finite samples");
}

TEST_F (ProcessorIr, FourthLoadWithoutProcessingFindsTheQueueBusy)
{
    const juce::File files[] = { writeResponse ("1.wav", 100), writeResponse ("2.wav", 200),
                                 writeResponse ("3.wav", 300), writeResponse ("4.wav", 400) };

    EXPECT_EQ (processor.loadImpulseResponse (files[0], false), juce::String());
    EXPECT_EQ (processor.loadImpulseResponse (files[1], false), juce::String());
    EXPECT_EQ (processor.loadImpulseResponse (files[2], false), juce::String());
    // Three loads without processing fill the queue, so the fourth is refused.
    EXPECT_EQ (processor.loadImpulseResponse (files[3], true), "IR loading queue is busy");

    // The busy load changed nothing: the path is the third file's, useIR stays off.
    EXPECT_EQ (impulsePathOf (processor), files[2].getFullPathName());
    EXPECT_EQ (processor.getRawParameter (param::useIR), 0.0f);

    // One response is taken over per processed block.
    for (int waiting : { 2, 1, 0, 0 })
    {
        // Each block takes over one response: 3 queued become 2, 1, 0, and the fourth block finds
        // nothing left.
        processBlocks (processor, 1);
        EXPECT_EQ (processor.getNumQueuedImpulseResponses(), waiting);
    }

    // Once the queue has drained, the same file that was refused as busy now loads.
    EXPECT_EQ (processor.loadImpulseResponse (files[3], true), juce::String());
}

TEST_F (ProcessorIr, BlocksThatAreNotProcessedTakeNothingOver)
{
    ASSERT_EQ (processor.loadImpulseResponse (writeResponse ("a.wav"), false), juce::String());

    juce::MidiBuffer midi;
    juce::AudioBuffer<float> oneChannel (1, 256);
    // Neither a one-channel block nor a zero-sample block counts as processed, so neither takes
    // over the queued response.
    processor.processBlock (oneChannel, midi);
    juce::AudioBuffer<float> noSamples (2, 0);
    processor.processBlock (noSamples, midi);
    EXPECT_EQ (processor.getNumQueuedImpulseResponses(), 1);

    processBlocks (processor, 1);
    EXPECT_EQ (processor.getNumQueuedImpulseResponses(), 0);
}

TEST_F (ProcessorIr, LengthLimitUsesTheRateTheProcessorRunsAt)
{
    // Two samples at 96 kHz become one at 48 kHz and would never be heard.
    const auto file = writeResponse ("tiny.wav", 2, 96000.0);
    EXPECT_EQ (processor.loadImpulseResponse (file, true),
               "IR must contain 2 to 2,000,000 samples and be at most 30 seconds");

    // At 96 kHz the file's rate matches, so its two samples stay two and meet the lower bound.
    processor.prepareToPlay (96000.0, 512);
    EXPECT_EQ (processor.loadImpulseResponse (file, true), juce::String());
}

// The take-over runs on the audio thread: it moves the buffer into the
// convolution and must neither allocate nor free; nor may the unload that a
// restored state without a response sends after it.
TEST_F (ProcessorIr, TakeOverAllocatesNothing)
{
    ASSERT_EQ (processor.loadImpulseResponse (writeResponse ("a.wav", 48000), true), juce::String());
    ASSERT_EQ (processor.loadImpulseResponse (writeResponse ("b.wav", 96000), true), juce::String());

    juce::AudioBuffer<float> buffer (2, 128);
    buffer.clear();
    juce::MidiBuffer midi;

    // The first block takes over a.wav with one still waiting, the second takes b.wav; neither may
    // allocate.
    for (int waiting : { 1, 0 })
    {
        ScopedAllocationCounter counter;
        processor.processBlock (buffer, midi);
        EXPECT_EQ (counter.count(), 0u);
        EXPECT_EQ (processor.getNumQueuedImpulseResponses(), waiting);
    }

    processor.unloadImpulseResponse();
    ASSERT_EQ (processor.loadImpulseResponse (writeResponse ("c.wav", 48000), true), juce::String());
    processor.unloadImpulseResponse();
    // These three blocks run after an unload, a load and another unload. Each is counted for
    // allocations, and together they must leave the queue empty.
    for (int block = 0; block < 3; ++block)
    {
        ScopedAllocationCounter counter;
        processor.processBlock (buffer, midi);
        EXPECT_EQ (counter.count(), 0u) << "block " << block;
    }
    EXPECT_EQ (processor.getNumQueuedImpulseResponses(), 0);
}

} // namespace
