// What a restored state names is what plays: under any output layout, however
// many states come before the next block, and from the first block of an
// offline render.
#include "ImpulseFiles.h"
#include "ProcessorIrTestHelpers.h"
#include "ProcessorTestHelpers.h"
#include "support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace velmora;
using namespace velmora::test;

namespace
{
constexpr double rate = 48000.0;
using Clock = std::chrono::steady_clock;

// Every sound twice, `lag` samples apart; `length` (at least lag + 1) sets only the size.
juce::File writeEchoResponse (const TemporaryFolder& temp, int lag, int length = 0)
{
    const auto file = temp.file ("echo-" + juce::String (lag) + "-" + juce::String (length) + ".wav");
    EXPECT_TRUE (writeAudioFile (file, AudioFileKind::wavFloat, 1, juce::jmax (lag + 1, length), rate,
                                 [lag] (int, int i) { return i == 0 || i == lag ? 1.0f : 0.0f; }));
    return file;
}

// A saved state naming the response (none for an empty path), "Room balance" 0.9.
juce::MemoryBlock stateNaming (const juce::String& responsePath, bool useIR = true)
{
    VelmoraProcessor source;
    source.setParameterByIndex (param::wet, 0.9f);
    source.setParameterByIndex (param::useIR, useIR ? 1.0f : 0.0f);
    source.parameters.state.setProperty ("impulsePath", responsePath, nullptr);
    return saveState (source);
}

// The XML a state blob holds, or what the processor saves now.
juce::String xmlText (const juce::MemoryBlock& blob)
{
    const auto xml = juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
    return xml != nullptr ? xml->toString() : juce::String();
}

juce::String savedText (VelmoraProcessor& processor)
{
    return xmlText (saveState (processor));
}

// Noise through the processor in blocks of `block`; the left output.
std::vector<float> render (VelmoraProcessor& processor, int length, int block, int seed)
{
    const auto input = noise (length, seed);
    return processInBlocks (processor, { input, input }, block)[0];
}

// How alike the signal is to itself `lag` samples later, from `from` on:
// about 0.5 for the echo response at "Room balance" 0.9 (direct + 0.9 x echo).
float echoAt (const std::vector<float>& v, int lag, size_t from)
{
    double energy = 0.0, alike = 0.0;
    for (size_t i = from; i < v.size(); ++i)
    {
        energy += (double) v[i] * v[i];
        alike += (double) v[i] * v[i - (size_t) lag];
    }
    return energy > 0.0 ? (float) (alike / energy) : 0.0f;
}

// Real-time blocks of silence until the response is in use, then long enough
// for the convolution's own change-over to end.
::testing::AssertionResult playUntilInUse (VelmoraProcessor& processor)
{
    const auto deadline = Clock::now() + std::chrono::seconds (10);
    while (! processor.isImpulseResponseInUse())
    {
        if (Clock::now() > deadline)
            return ::testing::AssertionFailure() << "the response never came into use";
        processBlocks (processor, 1, 128);
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    processBlocks (processor, 40, 128);
    return ::testing::AssertionSuccess();
}

struct RestoredResponse : ::testing::Test
{
    TemporaryFolder temp;
};
} // namespace

// A host that sets the project's output layout before restoring its state
// (7.1.4, say) gets back the response and "Use imported IR" as saved: unused
// while the output is not stereo, heard once it is stereo again, and the state
// saves as it was restored.
TEST_F (RestoredResponse, ReopeningUnderAnotherLayoutKeepsIt)
{
    constexpr int lag = 700;
    const auto response = writeEchoResponse (temp, lag);
    const auto blob = stateNaming (response.getFullPathName());

    for (const auto& output : { juce::AudioChannelSet::create5point1(), juce::AudioChannelSet::create7point1point4(),
                                juce::AudioChannelSet::ambisonic (3) })
    {
        SCOPED_TRACE (output.getDescription());
        VelmoraProcessor processor;
        ASSERT_TRUE (setLayout (processor, juce::AudioChannelSet::stereo(), output));
        processor.prepareToPlay (rate, 512);
        HostParameterLog host (processor, param::useIR);
        restore (processor, blob);

        EXPECT_EQ (processor.getRawParameter (param::useIR), 1.0f);
        EXPECT_EQ (host.gesturesBegun, 0);
        EXPECT_TRUE (processor.hasLoadedImpulseResponse());
        EXPECT_EQ (savedText (processor), xmlText (blob)) << "reopening changed the saved state";

        // Handed over while the output is not stereo; the editor's own load still says why not.
        processBlocks (processor, 4, 512);
        EXPECT_EQ (processor.loadImpulseResponse (response, true),
                   "Imported mono/stereo IR currently requires stereo output; use the algorithmic room for HOA/surround output");
        EXPECT_EQ (savedText (processor), xmlText (blob));

        ASSERT_TRUE (setLayout (processor, juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo()));
        processor.prepareToPlay (rate, 512);
        ASSERT_TRUE (playUntilInUse (processor));
        EXPECT_GT (echoAt (render (processor, 16384, 512, 3), lag, 4096), 0.35f);
    }
}

// Hosts restore state after state while nothing is processed (a project
// loading, a user stepping through presets while stopped): the last one
// decides, never "IR loading queue is busy", and "Use imported IR" stays as
// saved. Loads and unloads given after it still come after it.
TEST_F (RestoredResponse, LatestStateDecidesHoweverManyWait)
{
    const int lags[] = { 500, 600, 700, 800, 900 };
    std::vector<juce::File> responses;
    for (int lag : lags)
        responses.push_back (writeEchoResponse (temp, lag));
    const auto path = [&] (int k) { return responses[(size_t) k].getFullPathName(); };

    enum Step { restoreState, editorLoad, restoreNone, restoreMissing };
    struct Case
    {
        const char* what;
        std::vector<std::pair<Step, int>> steps;
        int heard; // index into lags, -1: none
    };
    const Case cases[] = {
        { "five states", { { restoreState, 0 }, { restoreState, 1 }, { restoreState, 2 }, { restoreState, 3 }, { restoreState, 4 } }, 4 },
        { "the editor filled the queue", { { editorLoad, 0 }, { editorLoad, 1 }, { editorLoad, 2 }, { restoreState, 3 } }, 3 },
        { "an editor load after the states", { { restoreState, 0 }, { restoreState, 1 }, { restoreState, 2 }, { restoreState, 3 }, { editorLoad, 4 } }, 4 },
        { "the last state names none", { { restoreState, 0 }, { restoreState, 1 }, { restoreState, 2 }, { restoreState, 3 }, { restoreNone, 0 } }, -1 },
        { "the last state's file is gone", { { editorLoad, 0 }, { restoreState, 1 }, { restoreState, 2 }, { restoreState, 3 }, { restoreMissing, 0 } }, -1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        VelmoraProcessor processor;
        processor.prepareToPlay (rate, 512);
        for (const auto& [step, k] : c.steps)
        {
            switch (step)
            {
                case restoreState:   restore (processor, stateNaming (path (k))); break;
                case editorLoad:     EXPECT_EQ (processor.loadImpulseResponse (responses[(size_t) k], true), juce::String()); break;
                case restoreNone:    restore (processor, stateNaming ({})); break;
                case restoreMissing: restore (processor, stateNaming (temp.file ("gone.wav").getFullPathName())); break;
            }
        }

        EXPECT_EQ (processor.getRawParameter (param::useIR), c.heard >= 0 ? 1.0f : 0.0f);
        EXPECT_EQ (processor.hasLoadedImpulseResponse(), c.heard >= 0);

        if (c.heard < 0)
        {
            // Long enough for any response to come into use; with "Use imported IR" on, the room plays.
            processor.setParameterByIndex (param::useIR, 1.0f);
            processBlocks (processor, 200, 512);
            EXPECT_FALSE (processor.isImpulseResponseInUse());
            continue;
        }

        // Rendered offline, each block waits for the response it takes over.
        processor.setNonRealtime (true);
        const auto out = render (processor, 16384, 512, 5);
        for (size_t k = 0; k < std::size (lags); ++k)
        {
            if ((int) k == c.heard)
                EXPECT_GT (echoAt (out, lags[k], 4096), 0.35f) << "lag " << lags[k];
            else
                EXPECT_LT (std::abs (echoAt (out, lags[k], 4096)), 0.1f) << "lag " << lags[k];
        }
    }
}

// A render (the host's offline processing) runs faster than real time: the
// first block after a restore waits for the convolution rather than play the
// room while it prepares the response. So does the first block after another
// state brings a response of the same size mid-render, whichever order the
// host restores and prepares in.
TEST_F (RestoredResponse, OfflineRenderHearsItFromTheFirstBlock)
{
    constexpr int length = 4000;
    const int firstLag = 700, secondLag = 1300;
    const auto first = writeEchoResponse (temp, firstLag, length);
    const auto second = writeEchoResponse (temp, secondLag, length);

    for (const bool restoreFirst : { true, false })
    {
        SCOPED_TRACE (restoreFirst ? "restored, then prepared" : "prepared, then restored");
        VelmoraProcessor processor;
        processor.setNonRealtime (true);
        if (restoreFirst)
            restore (processor, stateNaming (first.getFullPathName()));
        processor.prepareToPlay (rate, 8192);
        if (! restoreFirst)
            restore (processor, stateNaming (first.getFullPathName()));

        // One block; the 5 ms glide from the room is over after 2048 samples.
        auto out = render (processor, 8192, 8192, 7);
        EXPECT_GT (echoAt (out, firstLag, 2048), 0.35f);

        restore (processor, stateNaming (second.getFullPathName()));
        out = render (processor, 8192, 8192, 8);
        EXPECT_GT (echoAt (out, secondLag, 2048), 0.35f);
        EXPECT_LT (std::abs (echoAt (out, firstLag, 2048)), 0.1f);
    }
}

// In real time the block goes on: until the convolution has the response
// ready, the algorithmic room plays, exactly as with "Use imported IR" off,
// and never silence; then the response.
TEST_F (RestoredResponse, RealTimePlaysTheRoomUntilItIsReady)
{
    constexpr int lag = 700;
    const auto response = writeEchoResponse (temp, lag, 48000);
    VelmoraProcessor withResponse, roomOnly;
    for (auto* p : { &withResponse, &roomOnly })
        p->prepareToPlay (rate, 128);
    restore (withResponse, stateNaming (response.getFullPathName()));
    restore (roomOnly, stateNaming (response.getFullPathName(), false));

    constexpr int block = 128, window = 1024;
    std::vector<float> out, room;
    int blocksOfRoom = 0, blocksAfter = 0;
    int seed = 0;
    const auto deadline = Clock::now() + std::chrono::seconds (30);
    // Until the response is in use, then long enough to hear it settled.
    while (blocksAfter < 256)
    {
        ASSERT_LT (Clock::now(), deadline) << "the response never came into use";
        const auto input = noise (block, ++seed);
        const auto a = processInBlocks (withResponse, { input, input }, block)[0];
        const auto b = processInBlocks (roomOnly, { input, input }, block)[0];
        if (! withResponse.isImpulseResponseInUse())
        {
            ++blocksOfRoom;
            ASSERT_EQ (a, b) << "block " << seed << ": not the algorithmic room while the response is prepared";
        }
        else
        {
            ++blocksAfter;
        }
        out.insert (out.end(), a.begin(), a.end());
        room.insert (room.end(), b.begin(), b.end());
    }
    EXPECT_GT (blocksOfRoom, 0) << "the response was ready before the first block: nothing was tested";

    // The room starts once the direct sound arrives; from then on never near-silent.
    for (size_t start = window; start + window <= out.size(); start += window)
    {
        const std::vector<float> ours (out.begin() + (long) start, out.begin() + (long) (start + window));
        const std::vector<float> theirs (room.begin() + (long) start, room.begin() + (long) (start + window));
        ASSERT_GT (rms (ours), 0.5f * rms (theirs)) << "near-silent at sample " << start;
    }
    EXPECT_GT (echoAt (std::vector<float> (out.end() - 16384, out.end()), lag, 4096), 0.35f);
}

// The audio thread takes a restored response over, and drops what it
// replaces, without allocating: in real time and offline, where it waits.
TEST_F (RestoredResponse, TakingItOverAllocatesNothing)
{
    const auto a = writeEchoResponse (temp, 500, 4000), b = writeEchoResponse (temp, 900, 4000);
    for (const bool offline : { false, true })
    {
        SCOPED_TRACE (offline ? "offline" : "real time");
        VelmoraProcessor processor;
        processor.prepareToPlay (rate, 512);
        processor.setNonRealtime (offline);
        ASSERT_EQ (processor.loadImpulseResponse (a, true), juce::String());
        ASSERT_EQ (processor.loadImpulseResponse (b, true), juce::String());
        restore (processor, stateNaming (a.getFullPathName()));
        processBlocks (processor, 1); // the framework's buffers on first use
        restore (processor, stateNaming (b.getFullPathName()));
        restore (processor, stateNaming ({}));
        restore (processor, stateNaming (a.getFullPathName()));

        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        for (int block = 0; block < 4; ++block)
        {
            buffer.clear();
            ScopedAllocationCounter counter;
            processor.processBlock (buffer, midi);
            EXPECT_EQ (counter.count(), 0u) << "block " << block;
        }
        EXPECT_EQ (processor.getNumQueuedImpulseResponses(), 0);
    }
}
