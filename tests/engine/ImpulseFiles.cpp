/*
 * Builds audio files for the tests. writeAudioFile encodes values from a SampleFunction through
 * the framework's format writers, a piece at a time. writeChainedFile puts several complete
 * streams one after another in a single file: FLAC streams come from libFLAC straight into memory,
 * while each Ogg stream is written to a side file, read back and appended. TemporaryFolder gives
 * each instance its own folder and deletes it with everything inside when the instance is
 * destroyed.
 */
#include "ImpulseFiles.h"

#include <FLAC/stream_encoder.h>

#include <cmath>
#include <memory>

namespace velmora::test
{

float decayingClick (int channel, int index)
{
    // Channel 0 starts at 0.9 and every other channel at -0.7, and each sample is 0.999 times the
    // one before. For example, index 1000 on channel 0 is about 0.9 × 0.368 ≈ 0.33.
    return (channel == 0 ? 0.9f : -0.7f) * std::pow (0.999f, (float) index);
}

bool writeAudioFile (const juce::File& file, AudioFileKind kind, int numChannels, int numSamples,
                     double sampleRate, const SampleFunction& samples)
{
    std::unique_ptr<juce::AudioFormat> format;
    int bits = 16;
    // This is passed to the writer as its quality option, and only the Ogg Vorbis case changes it
    // from 0.
    int quality = 0;
    switch (kind)
    {
        case AudioFileKind::wav16:     format = std::make_unique<juce::WavAudioFormat>(); bits = 16; break;
        case AudioFileKind::wavFloat:  format = std::make_unique<juce::WavAudioFormat>(); bits = 32; break;
        case AudioFileKind::aiff24:    format = std::make_unique<juce::AiffAudioFormat>(); bits = 24; break;
        case AudioFileKind::flac24:    format = std::make_unique<juce::FlacAudioFormat>(); bits = 24; break;
        case AudioFileKind::oggVorbis: format = std::make_unique<juce::OggVorbisAudioFormat>(); bits = 16; quality = 8; break;
    }

    // The old file is deleted first because a framework FileOutputStream writes from the end of a
    // file that already exists, so old bytes would stay in front of the new ones.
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
        // Only the last piece can be short. With 100,000 samples the pieces are 65,536 and 34,464,
        // and only `count` samples of the reused buffer are written.
        const auto count = std::min (pieceSize, numSamples - start);
        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < count; ++i)
                piece.setSample (c, i, samples (c, start + i));
        if (! writer->writeFromAudioSampleBuffer (piece, 0, count))
            return false;
    }
    return true;
}

namespace
{
FLAC__StreamEncoderWriteStatus appendEncoded (const FLAC__StreamEncoder*, const FLAC__byte buffer[], size_t bytes,
                                              uint32_t, uint32_t, void* destination)
{
    // The client data is the chain's MemoryBlock, so each stream's bytes land after those of the
    // streams before it.
    static_cast<juce::MemoryBlock*> (destination)->append (buffer, bytes);
    return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
}

// libFLAC itself: the framework's writer takes 16 and 24 bits only, and seeks
// back to write the total length.
bool appendFlacStream (juce::MemoryBlock& chain, const StreamFormat& format, int numSamples, const SampleFunction& samples)
{
    std::unique_ptr<FLAC__StreamEncoder, void (*) (FLAC__StreamEncoder*)> encoder (FLAC__stream_encoder_new(),
                                                                                   FLAC__stream_encoder_delete);
    if (encoder == nullptr
        || ! FLAC__stream_encoder_set_channels (encoder.get(), (uint32_t) format.channels)
        || ! FLAC__stream_encoder_set_bits_per_sample (encoder.get(), (uint32_t) format.bitsPerSample)
        || ! FLAC__stream_encoder_set_sample_rate (encoder.get(), (uint32_t) format.sampleRate)
        || FLAC__stream_encoder_init_stream (encoder.get(), appendEncoded, nullptr, nullptr, nullptr, &chain)
               != FLAC__STREAM_ENCODER_INIT_STATUS_OK)
        return false;

    // For 24 bits this is 2^23 − 1 = 8,388,607, so a sample of 0.9 becomes 7,549,746.
    const auto fullScale = (double) ((1 << (format.bitsPerSample - 1)) - 1);
    // Samples are stored frame by frame, so in stereo, sample 3 of channel 1 sits at index 7.
    std::vector<FLAC__int32> interleaved ((size_t) (numSamples * format.channels));
    for (int i = 0; i < numSamples; ++i)
        for (int c = 0; c < format.channels; ++c)
            interleaved[(size_t) (i * format.channels + c)] = (FLAC__int32) std::lround (samples (c, i) * fullScale);

    const auto encoded = FLAC__stream_encoder_process_interleaved (encoder.get(), interleaved.data(), (uint32_t) numSamples);
    // finish is the left operand, so it runs even when processing failed. Both calls must succeed.
    return FLAC__stream_encoder_finish (encoder.get()) && encoded;
}
} // namespace

// Every stream gets the same sample count and sample function. The target file is written only
// after all the streams have been built.
bool writeChainedFile (const juce::File& file, ChainedCodec codec, const std::vector<StreamFormat>& streams,
                       int numSamples, const SampleFunction& samples)
{
    juce::MemoryBlock chain;
    for (const auto& stream : streams)
    {
        if (codec == ChainedCodec::flac)
        {
            if (! appendFlacStream (chain, stream, numSamples, samples))
                return false;
            continue;
        }

        // Each Ogg stream goes through a sibling file named after this one. If writing it, reading
        // it back or deleting it fails, the whole call fails.
        const auto link = file.getSiblingFile (file.getFileNameWithoutExtension() + "-link.ogg");
        juce::MemoryBlock bytes;
        if (! writeAudioFile (link, AudioFileKind::oggVorbis, stream.channels, numSamples, stream.sampleRate, samples)
            || ! link.loadFileAsData (bytes) || ! link.deleteFile())
            return false;
        chain.append (bytes.getData(), bytes.getSize());
    }
    return file.replaceWithData (chain.getData(), chain.getSize());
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
    // This removes the folder together with every file the tests made in it.
    folder.deleteRecursively();
}

} // namespace velmora::test
