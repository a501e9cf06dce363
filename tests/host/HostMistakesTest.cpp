// Hosts that break the VST3 rules: blocks longer than they announced,
// processing while inactive after a layout change, sample rates no host
// should send. Whatever the mistake: no crash, no hang, nothing written
// outside a buffer (the sanitizer build checks that), finite output, and the
// plug-in sounds as usual once the host corrects itself.
#include "SdkHostBlocks.h"
#include "support/Deadline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <thread>

using namespace velmora::test;
using namespace Steinberg::Vst;

namespace
{

using Layout = BusArrangements;

const Layout layouts[] = {
    { "stereo", SpeakerArr::kStereo, SpeakerArr::kStereo },
    { "mono in", SpeakerArr::kMono, SpeakerArr::kStereo },
    { "5.1", SpeakerArr::kStereo, SpeakerArr::k51 },
    { "HOA3", SpeakerArr::kStereo, SpeakerArr::kAmbi3rdOrderACN },
    { "9.1.6 ITU", SpeakerArr::kStereo, SpeakerArr::k91_6 },
    { "9.1.6 wide, mono in", SpeakerArr::kMono, k91_6_Wide },
};

// A host's buffers for one layout, and its noise.
struct HostBlocks
{
    HostBlocks (const Layout& layout, int maxBlock, unsigned seed = 1)
        : buffers (countSpeakers (layout.input), countSpeakers (layout.output), maxBlock), random (seed)
    {
    }

    void fillInput (int numSamples)
    {
        std::uniform_real_distribution<float> noise (-0.5f, 0.5f);
        for (auto& channel : buffers.in)
            std::generate (channel.begin(), channel.begin() + numSamples, [&] { return noise (random); });
    }

    // One block of fresh noise; every output sample is set to `marker` first,
    // so that what the plug-in leaves unwritten shows.
    Steinberg::tresult processNoise (SdkHostedPlugin& plugin, int numSamples, float marker = 0.0f)
    {
        fillInput (numSamples);
        for (auto& channel : buffers.out)
            std::fill (channel.begin(), channel.end(), marker);
        return plugin.process (buffers.inputs, buffers.outputs, numSamples);
    }

    bool outputIsFinite (int numSamples) const
    {
        return allOutput (numSamples, [] (float x) { return std::isfinite (x); });
    }

    bool outputIsSilent (int numSamples) const
    {
        return allOutput (numSamples, [] (float x) { return x == 0.0f; });
    }

    // The root mean square over every output channel of the last block.
    double outputLevel (int numSamples) const
    {
        double sum = 0.0;
        for (const auto& channel : buffers.out)
            for (int i = 0; i < numSamples; ++i)
                sum += (double) channel[(size_t) i] * channel[(size_t) i];
        return std::sqrt (sum / ((double) numSamples * (double) buffers.out.size()));
    }

    // What a host that has corrected itself gets: blocks of the size it
    // announced, finite, with sound once the source is heard (after 170 ms).
    void expectNormalSound (SdkHostedPlugin& plugin, int block)
    {
        for (int b = 0; b * block < 8192; ++b)
        {
            ASSERT_EQ (processNoise (plugin, block), Steinberg::kResultOk);
            ASSERT_TRUE (outputIsFinite (block));
        }
        EXPECT_GT (outputLevel (block), 1.0e-3);
    }

    template <typename Predicate>
    bool allOutput (int numSamples, Predicate&& predicate) const
    {
        return std::all_of (buffers.out.begin(), buffers.out.end(), [&] (const auto& channel)
                            { return std::all_of (channel.begin(), channel.begin() + numSamples, predicate); });
    }

    BlockBuffers buffers;
    std::minstd_rand random;
};

} // namespace

// One block's data as a host hands it over: one input and one output bus of
// the channels given, numSamples long. Each bus array may hold more buses,
// which then have the same channels.
template <size_t numBuses>
ProcessData processData (AudioBusBuffers (&inputBuses)[numBuses], int inputChannels, std::vector<float*>& inputs,
                         AudioBusBuffers (&outputBuses)[numBuses], int outputChannels, std::vector<float*>& outputs,
                         int numSamples)
{
    for (size_t i = 0; i < numBuses; ++i)
    {
        inputBuses[i].numChannels = inputChannels;
        inputBuses[i].channelBuffers32 = inputs.data();
        outputBuses[i].numChannels = outputChannels;
        outputBuses[i].channelBuffers32 = outputs.data();
    }
    ProcessData data;
    data.processMode = kRealtime;
    data.symbolicSampleSize = kSample32;
    data.numSamples = numSamples;
    data.numInputs = data.numOutputs = 1;
    data.inputs = inputBuses;
    data.outputs = outputBuses;
    return data;
}

bool arrange (SdkHostedPlugin& plugin, const Layout& layout)
{
    return plugin.isLoaded() && plugin.setArrangements (layout.input, layout.output) == Steinberg::kResultTrue;
}

// The wrapper's buffers hold the announced block; a longer one goes through in
// pieces of that size and sounds exactly as those pieces sent one by one.
TEST (HostMistakes, BlocksLongerThanAnnouncedSoundAsTheAnnouncedBlocks)
{
    constexpr int announced = 96; // not a multiple of the processor's 128-sample chunk
    for (const auto& layout : layouts)
        for (const double factor : { 2.0, 3.5, 8.0 })
        {
            SCOPED_TRACE (std::string (layout.name) + ", blocks of " + std::to_string (factor) + " times the announced size");
            const int longBlock = (int) (announced * factor);

            // Two instances fed the same noise: one in the long blocks, the
            // other in the pieces a host keeping its word would send.
            SdkHostedPlugin mistaken (builtModule()), reference (builtModule());
            ASSERT_TRUE (arrange (mistaken, layout) && arrange (reference, layout));
            ASSERT_TRUE (mistaken.start (48000.0, announced));
            ASSERT_TRUE (reference.start (48000.0, announced));

            HostBlocks host (layout, longBlock), pieces (layout, longBlock);
            BlockBuffers piece (countSpeakers (layout.input), countSpeakers (layout.output), announced);
            for (int b = 0; b * longBlock < 8192; ++b)
            {
                ASSERT_EQ (host.processNoise (mistaken, longBlock, 1.0f), Steinberg::kResultOk);
                ASSERT_TRUE (host.outputIsFinite (longBlock));

                for (int offset = 0; offset < longBlock; offset += announced)
                {
                    const int length = std::min (announced, longBlock - offset);
                    for (size_t ch = 0; ch < piece.in.size(); ++ch)
                        std::copy_n (host.buffers.in[ch].begin() + offset, length, piece.in[ch].begin());
                    ASSERT_EQ (reference.process (piece.inputs, piece.outputs, length), Steinberg::kResultOk);
                    for (size_t ch = 0; ch < piece.out.size(); ++ch)
                        std::copy_n (piece.out[ch].begin(), length, pieces.buffers.out[ch].begin() + offset);
                }
                ASSERT_EQ (host.buffers.out, pieces.buffers.out) << "block " << b;
            }
            EXPECT_GT (host.outputLevel (longBlock), 1.0e-3);

            host.expectNormalSound (mistaken, announced);
        }
}

// VST3 forbids processing while inactive; a host that does so anyway after
// changing the layout (for which the wrapper has not prepared its buffers)
// gets silence on every channel it hands over, whichever layout its buffers
// have.
TEST (HostMistakes, ProcessWhileInactiveAfterALayoutChangeGivesSilence)
{
    const Layout& stereo = layouts[0];
    const Layout& hoa = layouts[3];
    const Layout& wideMono = layouts[5];
    struct Case
    {
        const char* name;
        const Layout* before; // null: never activated
        const Layout& after;
        const Layout& buffers;
    };
    const Case cases[] = {
        { "stereo to HOA3, buffers for HOA3", &stereo, hoa, hoa },
        { "stereo to HOA3, buffers still stereo", &stereo, hoa, stereo },
        { "stereo to 9.1.6 wide with mono in", &stereo, wideMono, wideMono },
        { "HOA3 to stereo", &hoa, stereo, stereo },
        { "HOA3 to stereo, buffers still HOA3", &hoa, stereo, hoa },
        { "never activated", nullptr, hoa, hoa },
    };

    constexpr int block = 512;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SdkHostedPlugin plugin (builtModule());
        if (c.before != nullptr)
        {
            ASSERT_TRUE (arrange (plugin, *c.before));
            ASSERT_TRUE (plugin.start (48000.0, block));
            HostBlocks before (*c.before, block);
            for (int b = 0; b < 4; ++b)
                ASSERT_EQ (before.processNoise (plugin, block), Steinberg::kResultOk);
            plugin.stop();
        }

        ASSERT_TRUE (arrange (plugin, c.after));
        HostBlocks mistaken (c.buffers, block);
        for (int b = 0; b < 4; ++b)
        {
            mistaken.processNoise (plugin, block, 1.0f);
            ASSERT_TRUE (mistaken.outputIsSilent (block)) << "block " << b;
        }

        // The host corrects itself: the new layout set up and activated.
        ASSERT_TRUE (plugin.start (48000.0, block));
        HostBlocks (c.after, block).expectNormalSound (plugin, block);
    }
}

// Setups no host should send. A sample rate that is not a finite positive
// number, or a block size below one sample, is refused by setupProcessing,
// which keeps the setup it had; a rate outside the processor's range (8 kHz to
// 768 kHz) is taken by the wrapper but refused by the processor, which stays
// silent; a huge block size is taken, and blocks go through in pieces of what
// the wrapper holds. None hangs, throws or harms the plug-in, whose sound is as
// ever once the host corrects itself.
TEST (HostMistakes, SetupsNoHostShouldSend)
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    enum class Outcome { refusedBySetup, silentInProcessor, taken };
    struct Case
    {
        const char* name;
        double rate;
        int maxBlockSize;
        Outcome outcome;
        const Layout& layout;
    };
    const Layout& stereo = layouts[0];
    const Layout& hoa = layouts[3];
    const Case cases[] = {
        { "0 Hz", 0.0, 256, Outcome::refusedBySetup, stereo },
        { "1e-300 Hz", 1.0e-300, 256, Outcome::silentInProcessor, stereo },
        { "-48000 Hz", -48000.0, 256, Outcome::refusedBySetup, stereo },
        { "NaN Hz", nan, 256, Outcome::refusedBySetup, stereo },
        { "infinite Hz", inf, 256, Outcome::refusedBySetup, stereo },
        { "-infinite Hz", -inf, 256, Outcome::refusedBySetup, stereo },
        { "4 kHz", 4000.0, 256, Outcome::silentInProcessor, stereo },
        { "1 MHz", 1.0e6, 256, Outcome::silentInProcessor, hoa },
        { "1e300 Hz", 1.0e300, 256, Outcome::silentInProcessor, stereo },
        { "blocks of 0", 48000.0, 0, Outcome::refusedBySetup, hoa },
        { "blocks of -512", 48000.0, -512, Outcome::refusedBySetup, hoa },
        { "blocks of the largest int", 48000.0, std::numeric_limits<int>::max(), Outcome::taken, hoa },
    };

    constexpr int block = 256;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        finishWithin (kHostileInputDeadline, std::string ("setup of ") + c.name, [&]
        {
            SdkHostedPlugin plugin (builtModule());
            ASSERT_TRUE (arrange (plugin, c.layout));
            EXPECT_EQ (plugin.setupProcessing (kRealtime, c.rate, c.maxBlockSize),
                       c.outcome == Outcome::refusedBySetup ? Steinberg::kResultFalse : Steinberg::kResultOk);

            // A host that activates anyway.
            HostBlocks host (c.layout, block);
            ASSERT_EQ (plugin.setActive (true), Steinberg::kResultOk);
            plugin.setProcessing (true);
            if (c.outcome == Outcome::silentInProcessor)
            {
                for (int b = 0; b < 4; ++b)
                {
                    ASSERT_EQ (host.processNoise (plugin, block, 1.0f), Steinberg::kResultOk);
                    ASSERT_TRUE (host.outputIsSilent (block)) << "block " << b;
                }
            }
            else
            {
                host.expectNormalSound (plugin, block);
            }
            plugin.setProcessing (false);
            plugin.setActive (false);

            ASSERT_TRUE (plugin.start (48000.0, block));
            host.expectNormalSound (plugin, block);
        });
    }
}

// Process calls whose buffers do not match what the host said: bus arrays
// missing or counted wrong, channel arrays missing, channel counts other than
// the arrangement's, block lengths of zero or less. Nothing is read or written
// outside what the host handed over, the output it did hand over is finite,
// and the plug-in sounds as usual once the host corrects itself.
TEST (HostMistakes, ProcessDataThatDoesNotMatchTheArrangement)
{
    using Change = std::function<void (ProcessData&, std::vector<float*>& inputs, std::vector<float*>& outputs)>;
    struct Case
    {
        const char* name;
        Change change;
    };
    const Case cases[] = {
        { "no input array", [] (ProcessData& d, auto&, auto&) { d.inputs = nullptr; } },
        { "no output array", [] (ProcessData& d, auto&, auto&) { d.outputs = nullptr; } },
        { "bus counts below zero", [] (ProcessData& d, auto&, auto&) { d.numInputs = d.numOutputs = -1; } },
        { "more buses than the plug-in has", [] (ProcessData& d, auto&, auto&) { d.numInputs = d.numOutputs = 3; } },
        { "no buses", [] (ProcessData& d, auto&, auto&) { d.numInputs = d.numOutputs = 0; } },
        { "no channel arrays", [] (ProcessData& d, auto&, auto&) { d.inputs[0].channelBuffers32 = d.outputs[0].channelBuffers32 = nullptr; } },
        { "a channel missing", [] (ProcessData&, auto& inputs, auto& outputs) { inputs[1] = outputs[1] = nullptr; } },
        { "one channel each", [] (ProcessData& d, auto&, auto&) { d.inputs[0].numChannels = d.outputs[0].numChannels = 1; } },
        { "more channels than arranged", [] (ProcessData& d, auto&, auto&) { d.inputs[0].numChannels = d.outputs[0].numChannels = 20; } },
        { "no channels", [] (ProcessData& d, auto&, auto&) { d.inputs[0].numChannels = d.outputs[0].numChannels = 0; } },
        { "no samples", [] (ProcessData& d, auto&, auto&) { d.numSamples = 0; } },
        { "fewer samples than none", [] (ProcessData& d, auto&, auto&) { d.numSamples = -256; } },
    };

    constexpr int block = 256, maxChannels = 20;
    for (const auto& layout : { layouts[0], layouts[3] })
        for (const auto& c : cases)
        {
            SCOPED_TRACE (std::string (layout.name) + ", " + c.name);
            SdkHostedPlugin plugin (builtModule());
            ASSERT_TRUE (arrange (plugin, layout));
            ASSERT_TRUE (plugin.start (48000.0, block));

            // Every array as long as any case needs, the buses' too.
            BlockBuffers buffers (maxChannels, maxChannels, block);
            std::vector<float*> inputs (buffers.inputs), outputs (buffers.outputs);
            AudioBusBuffers inputBuses[3], outputBuses[3];
            auto data = processData (inputBuses, countSpeakers (layout.input), inputs, outputBuses,
                                     countSpeakers (layout.output), outputs, block);
            c.change (data, inputs, outputs);

            for (int b = 0; b < 4; ++b)
            {
                for (auto& channel : buffers.in)
                    std::fill (channel.begin(), channel.end(), 0.25f);
                plugin.processData (data);
                for (const auto& channel : buffers.out)
                    ASSERT_TRUE (std::all_of (channel.begin(), channel.end(), [] (float x) { return std::isfinite (x); }))
                        << "block " << b;
            }
            HostBlocks (layout, block).expectNormalSound (plugin, block);
        }
}

// VST3 forbids setting a plug-in up while it processes; a host that does so
// anyway, its audio thread calling process all the while as another thread
// stops processing, deactivates, changes the layout, the sample rate and the
// block size, and activates again, gets finite output of the layout it hands
// over (silence while inactive), with nothing freed under a block. The
// sanitizer builds check that.
TEST (HostMistakes, SetUpOnAnotherThreadWhileTheAudioThreadProcesses)
{
    constexpr int block = 256, changes = 60, maxChannels = 16;
    struct Setup
    {
        const Layout& layout;
        double rate;
        int maxBlockSize;
    };
    const Setup setups[] { { layouts[3], 96000.0, 512 }, { layouts[0], 44100.0, 128 }, { layouts[2], 48000.0, 1024 } };

    finishWithin (kHostileInputDeadline, "setting up during processing", [&]
    {
        SdkHostedPlugin plugin (builtModule());
        ASSERT_TRUE (arrange (plugin, layouts[0]));
        ASSERT_TRUE (plugin.start (48000.0, block));

        std::atomic<bool> done { false };
        std::atomic<int> blocks { 0 }, failures { 0 };
        std::thread audio ([&]
        {
            // Buffers for the widest layout, whichever the plug-in has.
            BlockBuffers buffers (2, maxChannels, block);
            for (auto& channel : buffers.in)
                std::fill (channel.begin(), channel.end(), 0.25f);
            AudioBusBuffers input[1], output[1];
            auto data = processData (input, 2, buffers.inputs, output, maxChannels, buffers.outputs, block);
            while (! done)
            {
                plugin.processData (data);
                for (const auto& channel : buffers.out)
                    if (! std::all_of (channel.begin(), channel.end(), [] (float x) { return std::isfinite (x); }))
                        ++failures;
                ++blocks;
            }
        });

        for (int i = 0; i < changes; ++i)
        {
            const auto& setup = setups[(size_t) i % std::size (setups)];
            plugin.setProcessing (false);
            plugin.setActive (false);
            plugin.setArrangements (setup.layout.input, setup.layout.output);
            plugin.setupProcessing (kRealtime, setup.rate, setup.maxBlockSize);
            plugin.setActive (true);
            plugin.setProcessing (true);
            // Some blocks in each setup.
            for (const int seen = blocks.load(); blocks.load() < seen + 2;)
                std::this_thread::yield();
        }
        done = true;
        audio.join();
        EXPECT_EQ (failures.load(), 0);
    });
}
