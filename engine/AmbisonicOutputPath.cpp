// Ambisonic output: the third-order scene, turned by the output yaw, sent out
// as it is or decoded to the loudspeakers with a low-frequency feed.
#include "VelmoraProcessor.h"

#include "RoomModel.h"
#include "SpeakerLayout.h"

#include <cmath>

namespace velmora
{

// Speaker directions are filled for every layout, because the chunk loop reads their LFE flags.
// Decoders are designed only for loudspeaker layouts: decoders[0] with false and decoders[1] with
// true, the index the chunk picks when max-rE is on.
void VelmoraProcessor::prepareAmbisonicOutput (const juce::AudioChannelSet& output)
{
    fillSpeakerDirections (output, speakerDirections);
    if (isAmbisonicOutput)
        return;

    designDecoder (decoders[0], speakerDirections.data(), numOutputs, false);
    designDecoder (decoders[1], speakerDirections.data(), numOutputs, true);
}

VelmoraProcessor::AmbisonicBlock VelmoraProcessor::readAmbisonicBlock() const noexcept
{
    AmbisonicBlock settings;
    settings.useMaxRE = readParameter (param::maxRE) > 0.5f;
    // The floor of the range switches the feed off altogether.
    const float lfeGain = readParameter (param::lfeGain);
    // Above the floor, the level is converted from decibels to linear gain.
    settings.lfeTarget = lfeGain <= -59.9f ? 0.0f : room::decibelsToGain (lfeGain);
    // The field yaw parameter is in degrees; it is converted to radians for the rotation.
    settings.yawTarget = readParameter (param::fieldYaw) * 3.1415927f / 180.0f;
    // For the ambisonic bypass, the dry left and right channels are encoded as sources at +30° and
    // -30° on the horizon.
    encodeAzimuthElevation (0.5235988f, 0.0f, settings.encL);
    encodeAzimuthElevation (-0.5235988f, 0.0f, settings.encR);
    return settings;
}

void VelmoraProcessor::processAmbisonicChunk (juce::AudioBuffer<float>& buffer, int offset, int len,
                                              const float* inL, const float* inR,
                                              const RenderParams& block, const BlockTargets& targets,
                                              const AmbisonicBlock& settings) noexcept
{
    const auto& encL = settings.encL;
    const auto& encR = settings.encR;

    // The renderer's stereo outputs are written to scratch space and never read; the scene arrives
    // through the last argument.
    alignas (16) float unusedL[maxChunk] {};
    alignas (16) float unusedR[maxChunk] {};
    alignas (16) float scene[kHoaChannels][maxChunk] {};
    float* sceneChannels[kHoaChannels];
    for (int c = 0; c < kHoaChannels; ++c)
        sceneChannels[c] = scene[c];

    auto params = block;
    renderer.process (inL, inR, unusedL, unusedR, len, params, nullptr, nullptr, sceneChannels);

    const auto& decoder = decoders[settings.useMaxRE ? 1 : 0];
    // The output count is capped at kHoaChannels because the per-sample arrays have only that many
    // entries.
    const int outputs = juce::jmin (numOutputs, kHoaChannels);
    float* out[kHoaChannels] {};
    for (int k = 0; k < outputs; ++k)
        out[k] = buffer.getWritePointer (k, offset);

    for (int j = 0; j < len; ++j)
    {
        float s[kHoaChannels];
        for (int c = 0; c < kHoaChannels; ++c)
            s[c] = scene[c][j];

        // Yaw and LFE gain each move one step per sample toward their targets with coefficient w5,
        // so changes do not click; the rotation is therefore re-set on every sample.
        fieldYawSmoothed += (settings.yawTarget - fieldYawSmoothed) * targets.w5;
        rotation.setAngle (fieldYawSmoothed);
        rotation.apply (s);

        lfeGainSmoothed += (settings.lfeTarget - lfeGainSmoothed) * targets.w5;

        float processed[kHoaChannels] {};
        float bypass[kHoaChannels] {};

        if (isAmbisonicOutput)
        {
            for (int c = 0; c < kHoaChannels; ++c)
            {
                processed[c] = s[c];
                // In ambisonic output the bypass stays in the ambisonic domain: the dry input is
                // encoded as two sources at half level each.
                bypass[c] = encL[c] * (inL[j] * 0.5f) + encR[c] * (inR[j] * 0.5f);
            }
        }
        else
        {
            for (int k = 0; k < decoder.speakerCount; ++k)
            {
                float sum = 0.0f;
                for (int c = 0; c < kHoaChannels; ++c)
                    sum += decoder.matrix[(size_t) k][(size_t) c] * s[c];
                processed[k] = sum;
            }

            // Two cascaded one-pole low-pass stages on channel 0 (W) feed the LFE; the state
            // persists across samples and blocks.
            auto& [y1, y2] = lfeFilterState;
            y1 += (s[0] - y1) * lfeCoef;
            y2 += (y1 - y2) * lfeCoef;
            for (int k = 0; k < outputs; ++k)
                if (speakerDirections[(size_t) k].isLfe)
                    processed[k] = lfeGainSmoothed * y2;

            // For loudspeakers, the bypass is the dry stereo on the first two outputs; every other
            // output fades to silence.
            bypass[0] = inL[j];
            bypass[1] = inR[j];
        }

        // The output law steps once per sample before any channel is written, so all outputs share
        // the same fade position.
        stepOutputLaw (targets);
        for (int k = 0; k < outputs; ++k)
            out[k][j] = applyOutputLaw (processed[k], bypass[k]);
    }
}

} // namespace velmora
