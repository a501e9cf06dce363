#pragma once

#include "DelayLine.h"
#include "HoaDecoder.h"
#include "HostReports.h"
#include "ImpulseResponseQueue.h"
#include "ParameterTable.h"
#include "RenderParams.h"
#include "SceneRotation.h"
#include "SpatialRenderer.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <mutex>
#include <optional>
#include <cmath>

namespace velmora
{

struct ImpulseResponseData;

// One instance: places its source in the virtual venue and renders what the
// main microphone array hears.
class VelmoraProcessor : public juce::AudioProcessor,
                         private juce::AudioProcessorValueTreeState::Listener
{
public:
    VelmoraProcessor();
    ~VelmoraProcessor() override;

    const juce::String getName() const override { return "Velmora"; }

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    // Inactive, the instance's solo silences nobody until it is prepared again.
    void releaseResources() override;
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
    // Where a state comes from: a host takes its own report of the track along
    // with the state, a track preset (from any track) brings none.
    enum class StateOrigin { host, preset };
    // The same, telling whether the blob was taken (a refused one changes nothing).
    bool restoreState (const void* data, int sizeInBytes, StateOrigin origin = StateOrigin::host);
    // The state as a track preset holds it: without the host's report of this track.
    juce::ValueTree copyPresetState();
    // Sets this instance's track name, colour and artwork from the registry
    // into a state tree; without a registry entry it sets nothing.
    void copyRegistryTrack (juce::ValueTree& state);

    // Applies only what differs from the host's previous report: hosts repeat
    // their track's name and colour often, and a repeat must not undo a name
    // or colour given in the editor since.
    void updateTrackProperties (const TrackProperties& properties) override;

    // Our own "Bypass" is the host's: it glides and gives each output format
    // its proper dry signal, where a wrapper's bypass would cut over to the
    // raw input. Hosts then find one "Bypass", not two.
    juce::AudioProcessorParameter* getBypassParameter() const override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    // Publishes the new layout for the other instances' snapshots.
    void processorLayoutsChanged() override;

    // Sets one parameter by table index, host-notified, as one complete gesture
    // unless a held gesture of that parameter is open.
    void setParameterByIndex (int index, float value);

    // A change gesture held across several sets (one drag is one undo step):
    // the sets made meanwhile open none of their own, and a nested open (an
    // arrow key during a drag) opens no second one. Message thread only.
    void beginParameterGesture (int index);
    void endParameterGesture (int index);
    // What the editor shows of the output: read from what the instance
    // published, not from its buses, which a host may change on a thread of
    // its own meanwhile. Any thread.
    juce::String describeOutputFormat() const;
    bool hasStereoOutput() const;

    // Reads, checks and queues an impulse response for the audio thread and
    // records its path; returns empty text or the message for the user.
    // Message thread only.
    juce::String loadImpulseResponse (const juce::File& file, bool enableUseIR);
    // Message thread: the response in use goes, after any still queued; the
    // stereo path plays its room again until another is loaded.
    void unloadImpulseResponse();
    int getNumQueuedImpulseResponses() const noexcept { return irQueue.getNumWaiting(); }
    // Whether a response was loaded into this instance (and stays loaded).
    bool hasLoadedImpulseResponse() const noexcept { return impulseResponseLoaded.load(); }
    // Whether the convolution has taken a response over, so that "Use imported
    // IR" is heard: it builds the response in the background. Any thread.
    bool isImpulseResponseInUse() const noexcept { return irInUse.load (std::memory_order_acquire); }

    const juce::String& getInstanceId() const noexcept { return instanceId; }
    int getRegistrySlot() const noexcept { return registrySlot; }
    float getOutputPeak() const noexcept { return outputPeak.load(); }
    float getRawParameter (int index) const noexcept { return rawParams[(size_t) index]->load (std::memory_order_relaxed); }

    juce::AudioProcessorValueTreeState parameters;

    // The chunk size of all processing, whatever the host's block size.
    static constexpr int maxChunk = 128;

    // The sample rates prepareToPlay takes, those hosts use. At the top the
    // renderer's and the predelay's lines take about 18 MB per instance.
    static constexpr double minSampleRate = 8000.0;
    static constexpr double maxSampleRate = 768000.0;

private:
    // What one block's output stages share: the 5 ms coefficient and the
    // targets of the mute and bypass glides.
    struct BlockTargets
    {
        float w5 = 0.0f;
        float muteTarget = 1.0f;
        float bypassTarget = 0.0f;
    };

    // The ambisonic path's settings of one block.
    struct AmbisonicBlock
    {
        bool useMaxRE = true;
        float lfeTarget = 0.0f;
        float yawTarget = 0.0f;
        float encL[kHoaChannels] {}; // the dry input at 30 degrees left and right, for bypass
        float encR[kHoaChannels] {};
    };

    AmbisonicBlock readAmbisonicBlock() const noexcept;

    // A parameter's value for the audio thread; a non-finite one (a host may
    // send NaN) counts as the parameter's default.
    float readParameter (int index, std::memory_order order = std::memory_order_relaxed) const noexcept
    {
        const float value = rawParams[(size_t) index]->load (order);
        return std::isfinite (value) ? value : ParameterTable[(size_t) index].defaultValue;
    }

    // Sets a parameter, or opens or closes a held gesture, and tells the host
    // as `when` says: later for the registry's calls (see HostReports).
    void editParameter (int index, float value, HostReports::When when);
    void editGesture (int index, bool starting, HostReports::When when);

    // The registry's solo word of this instance, from "solo", "group" and
    // whether it is active; written on every change of any of them, from any
    // thread, and every block. Lock-free.
    void publishSoloWord() noexcept;
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    RenderParams readRenderParams() const noexcept;
    bool isSilencedBySoloOfOthers (bool soloed, int group) noexcept;
    void copyInput (const juce::AudioBuffer<float>& buffer, int offset, int len, float* inL, float* inR) const noexcept;

    void processStereoChunk (juce::AudioBuffer<float>& buffer, int offset, int len, const float* inL, const float* inR,
                             const RenderParams& block, const BlockTargets& targets) noexcept;
    void processAmbisonicChunk (juce::AudioBuffer<float>& buffer, int offset, int len, const float* inL, const float* inR,
                                const RenderParams& block, const BlockTargets& targets, const AmbisonicBlock& settings) noexcept;
    void prepareAmbisonicOutput (const juce::AudioChannelSet& output);

    // Common end of both paths: advances the mute and bypass glides by one sample.
    void stepOutputLaw (const BlockTargets& targets) noexcept
    {
        muteGain += (targets.muteTarget - muteGain) * targets.w5;
        bypassMix += (targets.bypassTarget - bypassMix) * targets.w5;
    }

    float applyOutputLaw (float processed, float bypass) const noexcept
    {
        return ((1.0f - bypassMix) * processed + bypassMix * bypass) * muteGain;
    }

    // Audio thread: hands at most one queued response to the convolution.
    void takeQueuedImpulseResponse() noexcept;
    // Offline processing only: waits, within a bound, until the convolution
    // uses a response of `size` samples.
    void awaitConvolutionSize (int size) noexcept;

    // The stereo-output check aside, what every load does first.
    juce::String readImpulseResponse (const juce::File& file, ImpulseResponseData& response) const;

    // Sets the host's last report of the track into a state tree, or removes it
    // when there has been none, so that the state names no other track's.
    void writeHostReport (juce::ValueTree& state);

    std::atomic<float> outputPeak { 0.0f };
    juce::String instanceId;
    HostReports hostReports { *this };
    // Between prepareToPlay and releaseResources.
    std::atomic<bool> active { false };

    // The output layout's text as last published (see outputFormatText).
    mutable std::mutex outputLayoutLock;
    std::string outputLayout;
    std::string publishedOutputLayout() const;

    // The host's last report of its track, saved with the state; guarded by
    // hostReportLock, as hosts report from threads of their choosing.
    std::mutex hostReportLock;
    std::optional<juce::String> hostReportedName;
    std::optional<juce::uint32> hostReportedColour;
    SpatialRenderer renderer;
    ImpulseResponseQueue irQueue;
    // Zero latency, with a loader queue of its own: the framework's queue takes
    // pushes from one thread at a time, and every instance pushes from its own
    // audio thread. A 2048-sample uniform head with a coarser tail keeps the
    // worst 128-sample block in budget for far longer responses than uniform
    // partitions do (see bench/ConvolutionBench.cpp).
    juce::dsp::Convolution convolution { juce::dsp::Convolution::NonUniform { 2048 } };
    bool irLoaded = false;
    bool convolutionFed = false; // audio thread: the convolution has had something handed to it
    // Audio thread: the size the convolution will report for the response
    // handed to it last, until offline processing has waited for it; 0: none.
    int irAwaitedSize = 0;
    std::atomic<bool> irInUse { false }; // written by the audio thread
    std::atomic<bool> impulseResponseLoaded { false }; // written where responses are loaded
    float irMix = 0.0f;
    std::array<DelayLine, 2> wetPredelay;
    std::array<float, 2> irShelfLow {};
    std::array<float, 2> irShelfHigh {};

    std::array<std::atomic<float>*, kNumParameters> rawParams {};
    // Written on the message thread; read by setStateInformation, which some
    // hosts call from other threads.
    std::array<std::atomic<int>, kNumParameters> heldGestures {};
    int registrySlot = -1;
    float muteGain = 1.0f;
    float bypassMix = 0.0f;

    // Written by prepareToPlay; restores and loads check responses against it
    // on other threads meanwhile (hosts prepare on threads of their own).
    std::atomic<double> sampleRate { 48000.0 };
    // prepareToPlay was last given a rate outside the range: blocks come out
    // silent until it is given one inside.
    bool rateRefused = false;
    std::array<HoaDecoder, 2> decoders {};
    std::array<SpeakerDirection, kHoaChannels> speakerDirections {};
    int numOutputs = 2;
    bool isAmbisonicOutput = false;
    std::array<float, 2> lfeFilterState {};
    float lfeCoef = 0.0f;
    float fieldYawSmoothed = 0.0f;
    float lfeGainSmoothed = 0.0f;

    // Derived from the sample rate in prepareToPlay.
    float shelfLowCoef = 0.0f;
    float shelfHighCoef = 0.0f;
    SceneRotation rotation;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VelmoraProcessor)
};

} // namespace velmora
