#pragma once

#include "ImpulseResponseQueue.h"
#include "ParameterTable.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>

namespace velmora
{

// One instance: places its source in the virtual venue and renders what the
// main microphone array hears.
class VelmoraProcessor : public juce::AudioProcessor
{
public:
    VelmoraProcessor();
    ~VelmoraProcessor() override;

    const juce::String getName() const override { return "Velmora"; }

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    void reset() override;

    double getTailLengthSeconds() const override { return 12.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return "Default"; }
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    void updateTrackProperties (const TrackProperties& properties) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    // Sets one parameter by table index as one complete host-notified gesture.
    void setParameterByIndex (int index, float value);
    juce::String describeOutputFormat() const;

    // Reads, checks and queues an impulse response for the audio thread and
    // records its path; returns empty text or the message for the user.
    // Message thread only.
    juce::String loadImpulseResponse (const juce::File& file, bool enableUseIR);
    int getNumQueuedImpulseResponses() const noexcept { return irQueue.getNumWaiting(); }

    const juce::String& getInstanceId() const noexcept { return instanceId; }
    int getRegistrySlot() const noexcept { return registrySlot; }
    float getOutputPeak() const noexcept { return outputPeak.load(); }
    float getRawParameter (int index) const noexcept { return rawParams[(size_t) index]->load (std::memory_order_relaxed); }

    juce::AudioProcessorValueTreeState parameters;

private:
    // Audio thread: hands at most one queued response to the convolution.
    void takeQueuedImpulseResponse() noexcept;

    std::atomic<float> outputPeak { 0.0f };
    juce::String instanceId;

    ImpulseResponseQueue irQueue;
    // Zero latency, with a loader queue of its own: the framework's queue takes
    // pushes from one thread at a time, and every instance pushes from its own
    // audio thread. A 2048-sample uniform head with a coarser tail keeps the
    // worst 128-sample block in budget for far longer responses than uniform
    // partitions do (see bench/ConvolutionBench.cpp).
    juce::dsp::Convolution convolution { juce::dsp::Convolution::NonUniform { 2048 } };
    bool irLoaded = false;

    std::array<std::atomic<float>*, kNumParameters> rawParams {};
    int registrySlot = -1;

    double sampleRate = 48000.0;
    int numOutputs = 2;
    bool isAmbisonicOutput = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VelmoraProcessor)
};

} // namespace velmora
