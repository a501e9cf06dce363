#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>
#include <vector>

namespace velmora::test
{

enum class AudioFileKind { wav16, wavFloat, aiff24, flac24, oggVorbis };

// Samples of channel c at position i; a short decaying click by default.
using SampleFunction = std::function<float (int channel, int index)>;
float decayingClick (int channel, int index);

// Writes an audio file through the framework's own writers. Returns false
// when the format refuses the request.
bool writeAudioFile (const juce::File& file, AudioFileKind kind, int numChannels, int numSamples,
                     double sampleRate, const SampleFunction& samples = decayingClick);

// One stream of a chained file. Vorbis has no bit depth: Ogg Vorbis streams
// ignore bitsPerSample.
struct StreamFormat
{
    int channels;
    int bitsPerSample;
    double sampleRate;
};

enum class ChainedCodec { flac, oggVorbis };

// A chained file: encoded streams one after the other, each of numSamples
// frames, as joining files of that format makes. FLAC streams are written as
// a writer that cannot seek back leaves them, without the total length in
// their stream information, so that a reader finds the length by decoding on.
bool writeChainedFile (const juce::File& file, ChainedCodec codec, const std::vector<StreamFormat>& streams,
                       int numSamples, const SampleFunction& samples = decayingClick);

// A fresh temporary folder, deleted with the object.
struct TemporaryFolder
{
    TemporaryFolder();
    ~TemporaryFolder();
    juce::File file (const juce::String& name) const { return folder.getChildFile (name); }

    juce::File folder;
};

} // namespace velmora::test
