// The standalone program's habits: its audio player prepares the processor
// under its lock when the device starts or changes, and "Load a saved state..."
// restores on the message thread while the device plays.
#include "ImpulseFiles.h"
#include "ProcessorTestHelpers.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace velmora;
using namespace velmora::test;

namespace
{
// A device that only reports its settings: the test calls the player as the
// device manager and the device's thread would.
struct FakeDevice : juce::AudioIODevice
{
    FakeDevice() : juce::AudioIODevice ("fake", "fake") {}
    juce::StringArray getOutputChannelNames() override { return { "1", "2", "3", "4", "5", "6" }; }
    juce::StringArray getInputChannelNames() override { return { "L", "R" }; }
    juce::Array<double> getAvailableSampleRates() override { return { rate }; }
    juce::Array<int> getAvailableBufferSizes() override { return { block }; }
    int getDefaultBufferSize() override { return block; }
    juce::String open (const juce::BigInteger&, const juce::BigInteger&, double, int) override { return {}; }
    void close() override {}
    bool isOpen() override { return true; }
    void start (juce::AudioIODeviceCallback*) override {}
    void stop() override {}
    bool isPlaying() override { return true; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return block; }
    double getCurrentSampleRate() override { return rate; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return (1 << outputs) - 1; }
    juce::BigInteger getActiveInputChannels() const override { return 3; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }
    double rate = 48000.0;
    int block = 256, outputs = 2;
};
} // namespace

// The player starts the processor at the device's rate; the user loads a saved
// state naming a response while it plays, then picks another rate, then a
// device of six outputs (5.1, the response unused) and the stereo one again:
// the response comes back each time.
TEST (StandaloneHabits, ALoadedStateKeepsItsResponseThroughDeviceChanges)
{
    TemporaryFolder temp;
    const auto left = temp.file ("left.wav");
    ASSERT_TRUE (writeAudioFile (left, AudioFileKind::wavFloat, 2, 4800, 48000.0,
                                 [] (int c, int i) { return c == 0 && i == 0 ? 1.0f : 0.0f; }));
    VelmoraProcessor processor;
    juce::AudioProcessorPlayer player;
    FakeDevice device;
    player.audioDeviceAboutToStart (&device);
    player.setProcessor (&processor);

    // "Load a saved state...": the room's mix off, so that the response plays alone.
    VelmoraProcessor source;
    source.setParameterByIndex (param::wet, 1.0f);
    source.setParameterByIndex (param::globalWet, 0.0f);
    source.setParameterByIndex (param::useIR, 1.0f);
    source.parameters.state.setProperty ("impulsePath", left.getFullPathName(), nullptr);
    const auto blob = saveState (source);
    processor.setStateInformation (blob.getData(), (int) blob.getSize());

    // The device's callbacks until the response plays, then on past the
    // convolution's change-over; each side's level in the last one.
    juce::Random random (4);
    const auto play = [&]
    {
        Signal in (2, std::vector<float> ((size_t) device.block)), out ((size_t) device.outputs, std::vector<float> ((size_t) device.block));
        const auto callback = [&]
        {
            for (auto& x : in[0])
                x = random.nextFloat() - 0.5f;
            in[1] = in[0];
            const float* ins[] = { in[0].data(), in[1].data() };
            std::vector<float*> outs;
            for (auto& channel : out)
                outs.push_back (channel.data());
            player.audioDeviceIOCallbackWithContext (ins, 2, outs.data(), device.outputs, device.block, {});
        };
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (10);
        while (! processor.isImpulseResponseInUse() && std::chrono::steady_clock::now() < deadline)
        {
            callback();
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
        for (int i = 0; i < 40; ++i)
            callback();
        return std::pair { rms (out[0]), rms (out[1]) };
    };
    const auto change = [&] (double rate, int outputs)
    {
        player.audioDeviceStopped();
        device.rate = rate;
        device.outputs = outputs;
        player.audioDeviceAboutToStart (&device);
    };

    for (const auto& [rate, outputs] : { std::pair { 48000.0, 2 }, { 96000.0, 2 }, { 96000.0, 6 }, { 44100.0, 2 } })
    {
        SCOPED_TRACE (juce::String (rate) + " Hz, " + juce::String (outputs) + " outputs");
        change (rate, outputs);
        EXPECT_EQ (processor.getTotalNumOutputChannels(), outputs);
        if (outputs != 2)
            continue;
        const auto [l, r] = play();
        EXPECT_GT (l, 0.01f);
        EXPECT_LT (r, 0.05f * l);
    }
    EXPECT_EQ (processor.getRawParameter (param::useIR), 1.0f);
    player.setProcessor (nullptr);
}
