#include "ImpulseFiles.h"

#include <cmath>

namespace velmora::test
{

float decayingClick (int channel, int index)
{
    return (channel == 0 ? 0.9f : -0.7f) * std::pow (0.999f, (float) index);
}

bool writeAudioFile (const juce::File& file, AudioFileKind kind, int numChannels, int numSamples,
                     double sampleRate, const SampleFunction& samples)
{
    std::unique_ptr<juce::AudioFormat> format;
    int bits = 16;
    int quality = 0;
    switch (kind)
    {
        case AudioFileKind::wav16:     format = std::make_unique<juce::WavAudioFormat>(); bits = 16; break;
        case AudioFileKind::wavFloat:  format = std::make_unique<juce::WavAudioFormat>(); bits = 32; break;
        case AudioFileKind::aiff24:    format = std::make_unique<juce::AiffAudioFormat>(); bits = 24; break;
        case AudioFileKind::flac24:    format = std::make_unique<juce::FlacAudioFormat>(); bits = 24; break;
        case AudioFileKind::oggVorbis: format = std::make_unique<juce::OggVorbisAudioFormat>(); bits = 16; quality = 8; break;
    }

    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    if (! stream->openedOk())
        return false;

    std::unique_ptr<juce::AudioFormatWriter> writer (
        format->createWriterFor (stream.get(), sampleRate, (unsigned int) numChannels, bits, {}, quality));
    if (writer == nullptr)
        return false;
    stream.release(); // the writer owns it now

    // Written in pieces so that two-million-sample files need little memory.
    constexpr int pieceSize = 65536;
    juce::AudioBuffer<float> piece (numChannels, pieceSize);
    for (int start = 0; start < numSamples; start += pieceSize)
    {
        const auto count = std::min (pieceSize, numSamples - start);
        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < count; ++i)
                piece.setSample (c, i, samples (c, start + i));
        if (! writer->writeFromAudioSampleBuffer (piece, 0, count))
            return false;
    }
    return true;
}

// ctest runs test processes side by side: a name that is merely free now could
// be picked by another process too, which then deletes it under this one.
TemporaryFolder::TemporaryFolder()
    : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                  .getChildFile ("velmora-ir-test-" + juce::Uuid().toString()))
{
    folder.createDirectory();
}

TemporaryFolder::~TemporaryFolder()
{
    folder.deleteRecursively();
}

} // namespace velmora::test
