// The audio side of the processor: preparation, reset and the block loop that
// both output paths share.
#include "VelmoraProcessor.h"

#include "RoomModel.h"
#include "registry/InstanceRegistry.h"

#include <cmath>

namespace velmora
{

namespace
{
// The predelay lines hold up to 0.3 s, the longest wet predelay with room to spare.
std::size_t predelayLength (double rate) noexcept
{
    return (std::size_t) (rate * 0.3) + 8;
}
} // namespace

void VelmoraProcessor::prepareToPlay (double newSampleRate, int)
{
    // Refused, with everything left as it was: at 0 Hz the convolution's
    // resampler loops for ever, a negative or non-finite rate sizes the lines
    // from nonsense and a huge one cannot be allocated.
    rateRefused = ! (newSampleRate >= minSampleRate && newSampleRate <= maxSampleRate);
    if (rateRefused)
        return;

    sampleRate = newSampleRate;
    renderer.prepare (sampleRate);
    muteGain = 1.0f;
    bypassMix = 0.0f;

    // Preparing builds the newest response handed over at once: nothing is awaited.
    convolution.prepare ({ sampleRate, (juce::uint32) maxChunk, 2 });
    irAwaitedSize = 0;
    for (auto& line : wetPredelay)
        line.assign (predelayLength (sampleRate));
    irShelfLow.fill (0.0f);
    irShelfHigh.fill (0.0f);
    irMix = 0.0f;
    shelfLowCoef = room::onePoleCoefficient (250.0, sampleRate);
    shelfHighCoef = room::onePoleCoefficient (4000.0, sampleRate);

    const auto output = getChannelLayoutOfBus (false, 0);
    numOutputs = output.size();
    isAmbisonicOutput = output == juce::AudioChannelSet::ambisonic (3);
    prepareAmbisonicOutput (output);

    lfeFilterState.fill (0.0f);
    fieldYawSmoothed = 0.0f;
    lfeGainSmoothed = 0.0f;
    lfeCoef = room::onePoleCoefficient (120.0, sampleRate);

    active = true;
    publishSoloWord();
}

void VelmoraProcessor::releaseResources()
{
    active = false;
    publishSoloWord();
}

void VelmoraProcessor::reset()
{
    renderer.reset();
    convolution.reset();
    for (auto& line : wetPredelay)
        line.clear();
    irShelfLow.fill (0.0f);
    irShelfHigh.fill (0.0f);
    muteGain = 1.0f;
    bypassMix = 0.0f;
    lfeFilterState.fill (0.0f);
    fieldYawSmoothed = 0.0f;
    lfeGainSmoothed = 0.0f;
}

RenderParams VelmoraProcessor::readRenderParams() const noexcept
{
    RenderParams params;
    for (int i = 0; i < RenderParams::numFields; ++i)
        params.*renderParamFields[i] = readParameter (renderParamIndices[i]);
    return params;
}

void VelmoraProcessor::publishSoloWord() noexcept
{
    if (registrySlot < 0)
        return;

    publishSlotWord (InstanceRegistry::get().slotWords[(size_t) registrySlot], [this]
    {
        const bool soloed = active.load() && readParameter (param::solo, std::memory_order_seq_cst) > 0.5f;
        return makeSlotWord (soloed, sceneGroupFromValue (readParameter (param::group, std::memory_order_seq_cst)));
    });
}

void VelmoraProcessor::parameterChanged (const juce::String&, float)
{
    publishSoloWord();
}

bool VelmoraProcessor::isSilencedBySoloOfOthers (bool soloed, int group) noexcept
{
    if (registrySlot < 0)
        return false;

    publishSoloWord();
    return ! soloed && isSilencedBySolo (InstanceRegistry::get().slotWords, group);
}

void VelmoraProcessor::copyInput (const juce::AudioBuffer<float>& buffer, int offset, int len, float* inL, float* inR) const noexcept
{
    std::fill (inL, inL + maxChunk, 0.0f);
    std::fill (inR, inR + maxChunk, 0.0f);

    const float* left = buffer.getReadPointer (0, offset);
    const float* right = buffer.getReadPointer (getTotalNumInputChannels() == 1 ? 0 : 1, offset);

    // Non-finite input counts as silence: 0 x NaN would still be NaN in the
    // bypass crossfade. Input beyond +120 dB, which no signal comes near, is
    // held there: near the float limit the room's sums overflow, and the
    // reverberation would keep the infinity (and give NaN) for good.
    constexpr float limit = 1.0e6f;
    const auto usable = [] (float x) { return std::isfinite (x) ? juce::jlimit (-limit, limit, x) : 0.0f; };
    for (int i = 0; i < len; ++i)
    {
        inL[i] = usable (left[i]);
        inR[i] = usable (right[i]);
    }
}

void VelmoraProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const int numSamples = buffer.getNumSamples();
    if (buffer.getNumChannels() < 2 || numSamples == 0)
        return;

    // A refused rate, or a layout change without a new prepareToPlay: silence
    // until a prepareToPlay that the processor can take.
    if (rateRefused || buffer.getNumChannels() < numOutputs || numOutputs != getTotalNumOutputChannels())
    {
        buffer.clear();
        return;
    }

    const RenderParams block = readRenderParams();
    takeQueuedImpulseResponse();

    const bool soloed = readParameter (param::solo) > 0.5f;
    const int group = sceneGroupFromValue (readParameter (param::group));
    const bool silenced = isSilencedBySoloOfOthers (soloed, group);

    BlockTargets targets;
    targets.muteTarget = (readParameter (param::mute) > 0.5f || silenced) ? 0.0f : 1.0f;
    targets.bypassTarget = readParameter (param::bypass) > 0.5f ? 1.0f : 0.0f;
    targets.w5 = room::smoothingCoefficient (0.005, sampleRate);

    const bool ambisonicPath = numOutputs > 2
                            || (readParameter (param::hoaStereo) > 0.5f && readParameter (param::useIR) < 0.5f);

    // Offline (a render runs faster than real time) a block that is to play
    // the response waits for the convolution to prepare it rather than play
    // the room meanwhile.
    if (! ambisonicPath && irAwaitedSize > 0 && isNonRealtime() && readParameter (param::useIR) > 0.5f)
    {
        awaitConvolutionSize (irAwaitedSize);
        irAwaitedSize = 0;
    }

    const AmbisonicBlock ambisonic = ambisonicPath ? readAmbisonicBlock() : AmbisonicBlock {};

    alignas (16) float inL[maxChunk];
    alignas (16) float inR[maxChunk];

    for (int offset = 0; offset < numSamples; offset += maxChunk)
    {
        const int len = juce::jmin (maxChunk, numSamples - offset);
        copyInput (buffer, offset, len, inL, inR);

        if (ambisonicPath)
            processAmbisonicChunk (buffer, offset, len, inL, inR, block, targets, ambisonic);
        else
            processStereoChunk (buffer, offset, len, inL, inR, block, targets);
    }

    const int peakChannels = ambisonicPath ? buffer.getNumChannels() : 2;
    float peak = 0.0f;
    for (int ch = 0; ch < peakChannels; ++ch)
        peak = juce::jmax (peak, buffer.getMagnitude (ch, 0, numSamples));
    outputPeak.exchange (peak);
}

} // namespace velmora
