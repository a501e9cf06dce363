// Stereo output: the algorithmic room, or in its place the imported response
// convolved with the direct sound, crossfaded over 5 ms.
#include "VelmoraProcessor.h"

#include "RoomModel.h"

#include <cmath>

namespace velmora
{

// Renders one chunk: the algorithmic room goes straight into the output buffer, then per sample it
// is crossfaded toward the convolved, predelayed and shelved direct sound, and the output law is
// applied last.
void VelmoraProcessor::processStereoChunk (juce::AudioBuffer<float>& buffer, int offset, int len,
                                           const float* inL, const float* inR,
                                           const RenderParams& block, const BlockTargets& targets) noexcept
{
    // Stack scratch buffers, so len must not exceed maxChunk.
    alignas (16) float directL[maxChunk] {};
    alignas (16) float directR[maxChunk] {};
    alignas (16) float convL[maxChunk] {};
    alignas (16) float convR[maxChunk] {};

    float* algL = buffer.getWritePointer (0, offset);
    float* algR = buffer.getWritePointer (1, offset);

    auto params = block; // the renderer clamps its copy in place
    renderer.process (inL, inR, algL, algR, len, params, directL, directR);

    // The convolution works in place on these copies, so directL/directR stay dry for the dry term
    // below.
    std::copy (directL, directL + len, convL);
    std::copy (directR, directR + len, convR);

    // Also after an unload, so that the convolution takes its pass-through
    // over at once.
    if (convolutionFed)
    {
        float* channels[2] = { convL, convR };
        juce::dsp::AudioBlock<float> wet (channels, 2, (size_t) len);
        convolution.process (juce::dsp::ProcessContextReplacing<float> (wet));
    }

    // Heard only once the convolution has really taken a response over.
    const bool useIR = readParameter (param::useIR) > 0.5f;
    const bool inUse = irLoaded && convolution.getCurrentIRSize() > 1;
    irInUse.store (inUse, std::memory_order_release);
    const float irTarget = useIR && inUse ? 1.0f : 0.0f;

    // Example: wet 0.4 plus globalWet 0.8 clamps to 1, so balance is the mode factor alone;
    // invertWet flips only the wet sign.
    const float balance = room::mixModeFactor (block.mode) * juce::jlimit (0.0f, 1.0f, block.wet + block.globalWet);
    const float wetGain = block.invertWet > 0.5f ? -balance : balance;
    const float dryGain = 1.0f - balance;
    // Offset by one, so at 0 dB both terms vanish and the shelf line returns x unchanged.
    const float gHigh = room::decibelsToGain (block.wetHigh) - 1.0f;
    const float gLow = room::decibelsToGain (block.wetLow) - 1.0f;

    const bool delayed = block.predelay > 0.01f;
    // At 48000 Hz, 20 ms gives 960 samples.
    const float predelaySamples = (float) sampleRate * block.predelay * 0.001f;

    float* conv[2] = { convL, convR };
    for (int j = 0; j < len; ++j)
    {
        for (int side = 0; side < 2; ++side)
        {
            auto& line = wetPredelay[(size_t) side];
            float x = conv[side][j];
            // Written every sample, even without predelay, so the line holds history when predelay
            // is raised.
            line.write (x);
            if (delayed)
                x = line.read (predelaySamples);

            auto& low = irShelfLow[(size_t) side];
            auto& high = irShelfHigh[(size_t) side];
            // One-pole lowpasses: low is the band under the low shelf, x - high the band above the
            // high shelf.
            low += shelfLowCoef * (x - low);
            high += shelfHighCoef * (x - high);
            conv[side][j] = (gLow * low + x) + (x - high) * gHigh;
        }

        // Smoothed per sample and carried across chunks, so switching IR never jumps.
        irMix += (irTarget - irMix) * targets.w5;
        algL[j] = (dryGain * directL[j] + wetGain * convL[j]) * irMix + (1.0f - irMix) * algL[j];
        algR[j] = (dryGain * directR[j] + wetGain * convR[j]) * irMix + (1.0f - irMix) * algR[j];

        stepOutputLaw (targets);
        algL[j] = applyOutputLaw (algL[j], inL[j]);
        algR[j] = applyOutputLaw (algR[j], inR[j]);
    }
}

} // namespace velmora
