#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

namespace velmora
{

// Everything the convolution needs from an impulse-response file.
struct ImpulseResponseData
{
    juce::AudioBuffer<float> buffer;
    double sampleRate = 0.0;
};

// Limits of an impulse-response file.
constexpr juce::int64 kMinImpulseSamples = 2;
constexpr juce::int64 kMaxImpulseSamples = 2000000;
constexpr double kMaxImpulseSeconds = 30.0;

// No file of the longest response in any format we read comes near this; a
// larger one is not read at all.
constexpr juce::int64 kMaxImpulseFileBytes = 64 * 1024 * 1024;

// +60 dB: far above any recorded response, which peaks near full scale.
// Larger samples come from damaged or hostile files, and summed by the
// convolution they overflow to infinity and NaN.
constexpr float kMaxImpulseSampleMagnitude = 1000.0f;

// Length the convolution gives a response of `length` samples at `fileRate`
// once it has converted it to `processingRate`; mirrors its resampler's rule.
juce::int64 lengthAtProcessingRate (juce::int64 length, double fileRate, double processingRate) noexcept;

// Reads a mono or stereo file with the basic audio formats and checks it.
// Returns empty text and fills `result` on success, otherwise the message for
// the user and leaves `result` alone. Message thread only: reads the whole file.
juce::String readImpulseResponseFile (const juce::File& file, double processingRate, ImpulseResponseData& result);

} // namespace velmora
