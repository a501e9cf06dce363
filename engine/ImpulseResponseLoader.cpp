#include "ImpulseResponseLoader.h"
#include "RegularFile.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>

namespace velmora
{

juce::int64 lengthAtProcessingRate (juce::int64 length, double fileRate, double processingRate) noexcept
{
    // The convolution keeps a response at the processing rate as it is and
    // otherwise resamples it to round (max (1, length / ratio)) samples.
    if (fileRate == processingRate)
        return length;

    const auto ratio = fileRate / processingRate;
    const auto scaled = juce::jmax (1.0, (double) length / ratio);
    if (! std::isfinite (scaled) || scaled > (double) std::numeric_limits<int>::max())
        return -1;
    return juce::roundToInt (scaled);
}

// Finite and within the bound; written so that NaN fails too.
static bool allSamplesUsable (const juce::AudioBuffer<float>& buffer)
{
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
    {
        const auto* samples = buffer.getReadPointer (channel);
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! (std::abs (samples[i]) <= kMaxImpulseSampleMagnitude))
                return false;
    }
    return true;
}

// A reader of the file's bytes, its format chosen by the file's extension as
// the framework chooses for a file on disk.
static std::unique_ptr<juce::AudioFormatReader> createReader (const juce::AudioFormatManager& formats,
                                                              const juce::File& file, const juce::MemoryBlock& bytes)
{
    for (auto* format : formats)
        if (format->canHandleFile (file))
            if (auto* reader = format->createReaderFor (new juce::MemoryInputStream (bytes, false), true))
                return std::unique_ptr<juce::AudioFormatReader> (reader);
    return {};
}

juce::String readImpulseResponseFile (const juce::File& file, double processingRate, ImpulseResponseData& result)
{
    // The file is opened once and read whole: a pipe named in a state, or a
    // path switched to one after a check, would block the host for ever.
    juce::MemoryBlock bytes;
    switch (readRegularFile (file, (size_t) kMaxImpulseFileBytes, bytes))
    {
        case FileReadResult::read:           break;
        case FileReadResult::notRegularFile: return "IR file is missing";
        case FileReadResult::tooLarge:       return "IR must contain 2 to 2,000,000 samples and be at most 30 seconds";
        case FileReadResult::readError:      return "Could not read IR";
    }

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    const auto reader = createReader (formats, file, bytes);

    if (reader == nullptr || (reader->numChannels != 1 && reader->numChannels != 2))
        return "Use a mono or stereo WAV/AIFF impulse";

    const auto length = reader->lengthInSamples;
    const auto seconds = (double) length / reader->sampleRate;

    // A response that the rate conversion shrinks below two samples would be
    // reported as loaded but never heard, so it counts as too short.
    const auto convertedLength = lengthAtProcessingRate (length, reader->sampleRate, processingRate);

    // Written so that a missing or nonsensical sample rate fails too.
    if (length < kMinImpulseSamples || length > kMaxImpulseSamples
        || ! (seconds <= kMaxImpulseSeconds)
        || convertedLength < kMinImpulseSamples)
        return "IR must contain 2 to 2,000,000 samples and be at most 30 seconds";

    // Cleared first: a reader that writes less than it reports must not leave
    // whatever the heap held in the response.
    juce::AudioBuffer<float> buffer ((int) reader->numChannels, (int) length);
    buffer.clear();
    if (! reader->read (&buffer, 0, (int) length, 0, true, true))
        return "Could not read IR";

    if (! allSamplesUsable (buffer))
        return "IR contains non-finite samples";

    result.buffer = std::move (buffer);
    result.sampleRate = reader->sampleRate;
    return {};
}

} // namespace velmora
