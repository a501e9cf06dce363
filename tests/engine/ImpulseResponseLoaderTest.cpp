/*
 * Tests readImpulseResponseFile, which fills an ImpulseResponseData and returns an empty string on
 * success or a refusal message, against files made by the helpers in ImpulseFiles.h. Each test
 * builds a table of cases, writes each case's file into a TemporaryFolder, reads it at a
 * processing rate, and compares the message and then the channels, length, rate or samples.
 * Messages are compared as whole strings, so the loader's wording must match these exactly. The
 * last test checks lengthAtProcessingRate against the size juce::dsp::Convolution actually reports
 * after loading a response.
 */
#include "ImpulseFiles.h"
#include "engine/ImpulseResponseLoader.h"

#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>

using namespace velmora;
using namespace velmora::test;

namespace
{

// Expected for every length or duration refusal, including a length that becomes too short once
// converted to the processing rate.
const juce::String limitsMessage = "IR must contain 2 to 2,000,000 samples and be at most 30 seconds";
// Expected for unreadable, empty or non-audio files, files of more than two channels, headers cut
// short, and Ogg Vorbis files of more than one link.
const juce::String formatMessage = "Use a mono or stereo WAV/AIFF impulse";

// Files are written at 44.1 kHz and read with a processing rate of 48 kHz, so the rate check
// proves the loader keeps the file's own rate and does not resample.
TEST (ImpulseResponseLoader, ReadsMonoAndStereoInEveryBasicFormat)
{
    // The 16-bit tolerance is two steps of 1/32768; float data must come back exactly, and the
    // lossy Ogg Vorbis gets the widest margin.
    struct Case { const char* name; AudioFileKind kind; float tolerance; SampleFunction content; };
    const Case cases[] = {
        { "a.wav",  AudioFileKind::wav16,     1.0f / 16384.0f, decayingClick },
        { "b.wav",  AudioFileKind::wavFloat,  0.0f,            decayingClick },
        { "c.aiff", AudioFileKind::aiff24,    1.0e-6f,         decayingClick },
        { "d.flac", AudioFileKind::flac24,    1.0e-6f,         decayingClick },
        { "e.ogg",  AudioFileKind::oggVorbis, 0.05f,           decayingClick },
    };

    TemporaryFolder temp;
    for (const auto& c : cases)
    {
        for (int channels : { 1, 2 })
        {
            SCOPED_TRACE (juce::String (c.name) + " with " + juce::String (channels) + " channel(s)");
            // The channel count is prefixed to the name ("1a.wav", "2a.wav"), so the mono and
            // stereo files never share a path.
            const auto file = temp.file (juce::String (channels) + c.name);
            ASSERT_TRUE (writeAudioFile (file, c.kind, channels, 4800, 44100.0, c.content));

            ImpulseResponseData response;
            EXPECT_EQ (readImpulseResponseFile (file, 48000.0, response), juce::String());
            EXPECT_EQ (response.buffer.getNumChannels(), channels);
            EXPECT_EQ (response.sampleRate, 44100.0);

            // Lossy Ogg Vorbis may pad its last page; the others give back every sample.
            if (c.kind == AudioFileKind::oggVorbis)
                EXPECT_NEAR (response.buffer.getNumSamples(), 4800, 1024);
            else
                ASSERT_EQ (response.buffer.getNumSamples(), 4800);

            // Indices 0, 1, 100 and 2000 all lie below 3776, the shortest length the Ogg Vorbis
            // check above still allows, so every read stays in range.
            for (int ch = 0; ch < channels; ++ch)
                for (int i : { 0, 1, 100, 2000 })
                    EXPECT_NEAR (response.buffer.getSample (ch, i), c.content (ch, i), c.tolerance) << "sample " << i;
        }
    }
}

// Each case writes one file; checks run in their fixed order, so a file that
// breaks several rules gets the message of the earliest.
TEST (ImpulseResponseLoader, RefusesWithTheFirstFailingCheck)
{
    // The NaN lands on every channel at index where, while infAt below puts infinity only on
    // channel 1, so the finite check must scan the right channel too, not only the first.
    const auto nanAt = [] (int where) -> SampleFunction
    {
        return [where] (int c, int i) { return i == where ? std::numeric_limits<float>::quiet_NaN() : decayingClick (c, i); };
    };
    const auto infAt = [] (int where) -> SampleFunction
    {
        return [where] (int c, int i) { return i == where && c == 1 ? std::numeric_limits<float>::infinity() : decayingClick (c, i); };
    };

    struct Case
    {
        const char* what;
        AudioFileKind kind;
        int channels;
        int samples;
        double fileRate;
        double processingRate;
        SampleFunction content;
        juce::String expected;
    };
    // Order traced from the rows: "3 channels and 1 sample" gets the format message, so channels
    // are checked before length; "NaN in a 1-sample file" gets the limits message, so length comes
    // before the finite check. 2,000,000 samples at 96 kHz last about 20.8 s and pass, but at 48
    // kHz they last about 41.7 s and break the 30 s limit; 1,323,000 samples at 44.1 kHz are
    // exactly 30 s and pass.
    const Case cases[] = {
        { "2 samples",                        AudioFileKind::wav16,    1, 2,         48000.0,  48000.0, decayingClick, {} },
        { "1 sample",                         AudioFileKind::wav16,    1, 1,         48000.0,  48000.0, decayingClick, limitsMessage },
        { "3 channels",                       AudioFileKind::wav16,    3, 480,       48000.0,  48000.0, decayingClick, formatMessage },
        { "3 channels and 1 sample",          AudioFileKind::wav16,    3, 1,         48000.0,  48000.0, decayingClick, formatMessage },
        { "2,000,000 samples at 96 kHz",      AudioFileKind::wav16,    1, 2000000,   96000.0,  48000.0, decayingClick, {} },
        { "2,000,001 samples at 96 kHz",      AudioFileKind::wav16,    1, 2000001,   96000.0,  48000.0, decayingClick, limitsMessage },
        { "2,000,000 samples at 48 kHz",      AudioFileKind::wav16,    1, 2000000,   48000.0,  48000.0, decayingClick, limitsMessage },
        { "exactly 30 s at 44.1 kHz",         AudioFileKind::wav16,    2, 1323000,   44100.0,  48000.0, decayingClick, {} },
        { "30 s and 1 sample at 44.1 kHz",    AudioFileKind::wav16,    1, 1323001,   44100.0,  48000.0, decayingClick, limitsMessage },
        { "NaN sample",                       AudioFileKind::wavFloat, 2, 480,       48000.0,  48000.0, nanAt (200), "IR contains non-finite samples" },
        { "infinite sample on the right",     AudioFileKind::wavFloat, 2, 480,       48000.0,  48000.0, infAt (479), "IR contains non-finite samples" },
        { "NaN in a 1-sample file",           AudioFileKind::wavFloat, 1, 1,         48000.0,  48000.0, nanAt (0),   limitsMessage },
        // The convolution resamples to the processing rate; below 2 samples it would never be heard.
        { "2 samples at 192 kHz, run at 48",  AudioFileKind::wav16,    2, 2,         192000.0, 48000.0, decayingClick, limitsMessage },
        { "2 samples at 96 kHz, run at 48",   AudioFileKind::wav16,    1, 2,         96000.0,  48000.0, decayingClick, limitsMessage },
        { "3 samples at 96 kHz, run at 48",   AudioFileKind::wav16,    1, 3,         96000.0,  48000.0, decayingClick, {} },
        { "2 samples at 96 kHz, run at 96",   AudioFileKind::wav16,    1, 2,         96000.0,  96000.0, decayingClick, {} },
    };

    // Every case reuses the name ir.wav; each case writes before it reads, so each read sees only
    // that case's file.
    TemporaryFolder temp;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto file = temp.file ("ir.wav");
        ASSERT_TRUE (writeAudioFile (file, c.kind, c.channels, c.samples, c.fileRate, c.content));

        ImpulseResponseData response;
        EXPECT_EQ (readImpulseResponseFile (file, c.processingRate, response), c.expected);

        // An accepted file keeps its own sample count, because the loader does not resample; a
        // refused one leaves the buffer with no channels.
        if (c.expected.isEmpty())
            EXPECT_EQ (response.buffer.getNumSamples(), c.samples);
        else
            EXPECT_EQ (response.buffer.getNumChannels(), 0) << "a refused file hands nothing over";
    }
}

// Covers a path that does not exist, a folder with an audio name, text under a .wav name, and a
// zero-byte .aiff.
TEST (ImpulseResponseLoader, RefusesMissingAndNonAudioFiles)
{
    TemporaryFolder temp;
    const auto text = temp.file ("notes.wav");
    ASSERT_TRUE (text.replaceWithText ("This is not a sound.\n"));
    const auto empty = temp.file ("empty.aiff");
    ASSERT_TRUE (empty.create());
    const auto folder = temp.file ("folder.wav");
    ASSERT_TRUE (folder.createDirectory());

    struct Case { juce::File file; juce::String expected; };
    // A folder counts as missing, not as an unreadable format, while text and empty files do reach
    // the format check.
    const Case cases[] = {
        { temp.file ("missing.wav"), "IR file is missing" },
        { folder,                    "IR file is missing" },
        { text,                      formatMessage },
        { empty,                     formatMessage },
    };

    for (const auto& c : cases)
    {
        ImpulseResponseData response;
        EXPECT_EQ (readImpulseResponseFile (c.file, 48000.0, response), c.expected) << c.file.getFileName();
    }
}

// A file cut short, or one whose writer never went back to fill in its sizes
// (a streaming writer leaves 0xFFFFFFFF), holds fewer frames than its data
// chunk claims: the whole frames it holds are read, nothing padded, and the
// loader's own rules then apply. A header cut short is still refused.
TEST (ImpulseResponseLoader, CutShortFilesGiveTheWholeFramesTheyHold)
{
    using Change = std::function<std::string (const std::string& file)>;
    // Overwrites the four bytes at extraOffset past the first occurrence of chunk, least
    // significant byte first for WAV and most significant first for AIFF; with offset 4 that is
    // the size field right after the four-letter chunk id.
    const auto setSize = [] (const std::string& file, const char* chunk, size_t extraOffset, std::uint32_t size, bool bigEndian)
    {
        auto out = file;
        const auto at = out.find (chunk) + extraOffset;
        for (int i = 0; i < 4; ++i)
            out[at + (size_t) i] = (char) ((size >> (bigEndian ? 24 - 8 * i : 8 * i)) & 0xff);
        return out;
    };
    // Everything up to and including `frames` frames and `extraBytes` of the next.
    const auto cutAfter = [] (const char* chunk, size_t headerBytes, int frameBytes, int frames, int extraBytes) -> Change
    {
        return [=] (const std::string& file)
        {
            // Keeps bytes up to the chunk id plus headerBytes, then whole frames and extra bytes:
            // "data" with 8, 4-byte frames, 1000 frames and 3 extra keeps 4011 bytes from the id
            // on, so frame 1001 is partial.
            return file.substr (0, file.find (chunk) + headerBytes + (size_t) (frames * frameBytes + extraBytes));
        };
    };
    // Sets both the RIFF size and the data chunk size to 0xFFFFFFFF, the sizes a writer that never
    // seeks back leaves behind.
    const auto wavPlaceholders = [setSize] (const std::string& file)
    {
        return setSize (setSize (file, "RIFF", 4, 0xffffffffu, false), "data", 4, 0xffffffffu, false);
    };

    struct Case
    {
        const char* what;
        AudioFileKind kind;
        int channels;
        Change change;
        int expectedFrames; // 0: refused with the message
        juce::String expectedMessage = {};
    };
    // For "data", 6 cuts two bytes into the four-byte size, so no frame remains. For "fmt ", 12
    // keeps only four bytes of the format body, so the header itself is short. For SSND, 16 covers
    // id, size, offset and block size, and 12 stops before the block size. One whole frame remains
    // after "cut 1 byte into frame 2", which is below the two-sample minimum.
    const Case cases[] = {
        { "16-bit stereo WAV cut 3 bytes into frame 1001", AudioFileKind::wav16, 2, cutAfter ("data", 8, 4, 1000, 3), 1000 },
        { "float WAV cut 1 byte into frame 3", AudioFileKind::wavFloat, 1, cutAfter ("data", 8, 4, 2, 1), 2 },
        { "WAV with a streaming writer's sizes", AudioFileKind::wav16, 2, wavPlaceholders, 4800 },
        { "WAV with a streaming writer's sizes, cut short",
          AudioFileKind::wav16, 2, [=] (const std::string& f) { return cutAfter ("data", 8, 4, 3000, 0) (wavPlaceholders (f)); }, 3000 },
        { "WAV cut 1 byte into frame 2", AudioFileKind::wav16, 2, cutAfter ("data", 8, 4, 1, 1), 0, limitsMessage },
        { "WAV cut in its data chunk's size, so no frames", AudioFileKind::wav16, 2, cutAfter ("data", 6, 0, 0, 0), 0, limitsMessage },
        { "WAV cut in its format chunk", AudioFileKind::wav16, 2, cutAfter ("fmt ", 12, 0, 0, 0), 0, formatMessage },
        { "24-bit stereo AIFF cut 5 bytes into frame 1001", AudioFileKind::aiff24, 2, cutAfter ("SSND", 16, 6, 1000, 5), 1000 },
        { "AIFF with a streaming writer's SSND size",
          AudioFileKind::aiff24, 1, [=] (const std::string& f) { return setSize (f, "SSND", 4, 0xffffffffu, true); }, 4800 },
        { "AIFF cut in its SSND header", AudioFileKind::aiff24, 1, cutAfter ("SSND", 12, 0, 0, 0), 0, formatMessage },
    };

    TemporaryFolder temp;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto whole = temp.file (c.kind == AudioFileKind::aiff24 ? "whole.aiff" : "whole.wav");
        // The whole file always holds 4800 frames at 48 kHz; read with the same processing rate,
        // it gives the reference each changed file is compared with.
        ASSERT_TRUE (writeAudioFile (whole, c.kind, c.channels, 4800, 48000.0));
        ImpulseResponseData original;
        ASSERT_EQ (readImpulseResponseFile (whole, 48000.0, original), juce::String());

        juce::MemoryBlock bytes;
        ASSERT_TRUE (whole.loadFileAsData (bytes));
        // Building the string from pointer and size keeps every byte, including zero bytes inside
        // the audio data.
        const auto changed = c.change (std::string (static_cast<const char*> (bytes.getData()), bytes.getSize()));
        // The changed file keeps the whole file's extension, so it is opened as the same format.
        const auto file = whole.getSiblingFile ("changed" + whole.getFileExtension());
        ASSERT_TRUE (file.replaceWithData (changed.data(), changed.size()));

        ImpulseResponseData response;
        const auto message = readImpulseResponseFile (file, 48000.0, response);
        // expectedFrames of 0 marks a refusal, so only the message is checked.
        if (c.expectedFrames == 0)
        {
            EXPECT_EQ (message, c.expectedMessage);
            continue;
        }

        ASSERT_EQ (message, juce::String());
        ASSERT_EQ (response.buffer.getNumChannels(), c.channels);
        ASSERT_EQ (response.buffer.getNumSamples(), c.expectedFrames);
        // Every kept sample must equal the whole file's exactly, so a cut neither shifts, rescales
        // nor pads the frames it keeps.
        for (int ch = 0; ch < c.channels; ++ch)
            for (int i = 0; i < c.expectedFrames; ++i)
                ASSERT_EQ (response.buffer.getSample (ch, i), original.buffer.getSample (ch, i)) << "channel " << ch << ", sample " << i;
    }
}

// Two streams joined, one after the other (a chained file), the first without
// its total length, so that the reader decodes on to find it. A FLAC reader
// stops at the first frame whose channels, bits or rate differ from its
// stream's: the response is the first stream's whole frames (read on, a
// narrower frame left a channel to whatever memory held, a deeper one gave
// wrapped noise, a shallower one a level 256 times too low). An Ogg Vorbis
// file of more than one link is refused, whatever its links differ in.
TEST (ImpulseResponseLoader, ChainedStreamsGiveTheFirstStreamOrAreRefused)
{
    struct Case
    {
        const char* what;
        ChainedCodec codec;
        StreamFormat first, second;
        bool refused;
    };
    // Every FLAC row expects the first stream's frames, and every Ogg Vorbis row expects a
    // refusal, including two identical links.
    const Case cases[] = {
        { "FLAC, stereo then mono",            ChainedCodec::flac,      { 2, 16, 48000.0 }, { 1, 16, 48000.0 }, false },
        { "FLAC, mono then stereo",            ChainedCodec::flac,      { 1, 16, 48000.0 }, { 2, 16, 48000.0 }, false },
        { "FLAC, 16 then 24 bits",             ChainedCodec::flac,      { 2, 16, 48000.0 }, { 2, 24, 48000.0 }, false },
        { "FLAC, 16 then 8 bits",              ChainedCodec::flac,      { 2, 16, 48000.0 }, { 2, 8, 48000.0 },  false },
        { "FLAC, 24 then 16 bits",             ChainedCodec::flac,      { 1, 24, 48000.0 }, { 1, 16, 48000.0 }, false },
        { "FLAC, 48 then 44.1 kHz",            ChainedCodec::flac,      { 2, 16, 48000.0 }, { 2, 16, 44100.0 }, false },
        { "FLAC, 44.1 then 96 kHz",            ChainedCodec::flac,      { 1, 24, 44100.0 }, { 1, 24, 96000.0 }, false },
        { "Ogg Vorbis, stereo then mono",      ChainedCodec::oggVorbis, { 2, 16, 48000.0 }, { 1, 16, 48000.0 }, true },
        { "Ogg Vorbis, mono then stereo",      ChainedCodec::oggVorbis, { 1, 16, 48000.0 }, { 2, 16, 48000.0 }, true },
        { "Ogg Vorbis, 48 then 44.1 kHz",      ChainedCodec::oggVorbis, { 2, 16, 48000.0 }, { 2, 16, 44100.0 }, true },
        { "Ogg Vorbis, two links alike",       ChainedCodec::oggVorbis, { 2, 16, 48000.0 }, { 2, 16, 48000.0 }, true },
    };

    TemporaryFolder temp;
    constexpr int length = 4800;
    const auto extension = [] (ChainedCodec codec) { return codec == ChainedCodec::flac ? ".flac" : ".ogg"; };
    // Each row checked whole, whatever the ones before it gave.
    const auto check = [&] (const Case& c)
    {
        // The first stream written alone is the reference for what the chained file's first stream
        // must give.
        const auto alone = temp.file (juce::String ("alone") + extension (c.codec));
        const auto chained = temp.file (juce::String ("chained") + extension (c.codec));
        ASSERT_TRUE (writeChainedFile (alone, c.codec, { c.first }, length));
        ASSERT_TRUE (writeChainedFile (chained, c.codec, { c.first, c.second }, length));

        ImpulseResponseData response;
        const auto message = readImpulseResponseFile (chained, 48000.0, response);
        if (c.refused)
        {
            EXPECT_EQ (message, formatMessage);
            return;
        }

        ImpulseResponseData original;
        ASSERT_EQ (readImpulseResponseFile (alone, 48000.0, original), juce::String());
        ASSERT_EQ (original.buffer.getNumSamples(), length);
        ASSERT_EQ (message, juce::String());
        // The response takes the first stream's rate even when the second stream's rate differs.
        EXPECT_EQ (response.sampleRate, c.first.sampleRate);
        ASSERT_EQ (response.buffer.getNumChannels(), c.first.channels);
        // Exactly 4800 frames: none from the second stream are appended.
        ASSERT_EQ (response.buffer.getNumSamples(), length);
        for (int ch = 0; ch < c.first.channels; ++ch)
            for (int i = 0; i < length; ++i)
                ASSERT_EQ (response.buffer.getSample (ch, i), original.buffer.getSample (ch, i)) << "channel " << ch << ", sample " << i;
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // check is a lambda, so a failed ASSERT inside it returns only from that call and the next
        // rows still run.
        check (c);
    }
}

// The length check mirrors the convolution's own resampling; compare the two.
TEST (ImpulseResponseLoader, ConvertedLengthMatchesTheConvolution)
{
    struct Case { int length; double fileRate; double processingRate; };
    const Case cases[] = {
        { 2,    192000.0, 48000.0 },
        { 3,    96000.0,  48000.0 },
        { 5,    96000.0,  44100.0 },
        { 1000, 44100.0,  48000.0 },
        { 4800, 48000.0,  48000.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.length) + " samples at " + juce::String (c.fileRate) + " Hz, run at " + juce::String (c.processingRate));

        juce::dsp::Convolution convolution;
        // Prepared at the processing rate with 128-sample blocks and two channels, matching the
        // block and the stereo responses used below.
        convolution.prepare ({ c.processingRate, 128, 2 });

        // The convolution prepares responses on its own thread and installs
        // them while processing. A 64-sample response first, so that the
        // change to the one under test can be seen whatever its length.
        juce::AudioBuffer<float> block (2, 128);
        juce::dsp::AudioBlock<float> audio (block);
        // Loads a stereo unit impulse of the given length and rate; Trim::no keeps its silent
        // tail, so the reported size reflects the full length instead of the one non-zero sample.
        const auto loadAndWait = [&] (int length, double rate, int previousSize)
        {
            juce::AudioBuffer<float> response (2, length);
            response.clear();
            response.setSample (0, 0, 1.0f);
            response.setSample (1, 0, 1.0f);
            convolution.loadImpulseResponse (std::move (response), rate,
                                             juce::dsp::Convolution::Stereo::yes,
                                             juce::dsp::Convolution::Trim::no,
                                             juce::dsp::Convolution::Normalise::no);
            // Processes a block and sleeps 2 ms per attempt, up to 1000 attempts (about 2 s plus
            // processing), stopping as soon as the reported size differs from previousSize.
            for (int attempt = 0; attempt < 1000 && convolution.getCurrentIRSize() == previousSize; ++attempt)
            {
                block.clear();
                convolution.process (juce::dsp::ProcessContextReplacing<float> (audio));
                juce::Thread::sleep (2);
            }
        };

        loadAndWait (64, c.processingRate, convolution.getCurrentIRSize());
        // The 64-sample response is loaded at the processing rate itself, so no resampling changes
        // its size.
        ASSERT_EQ (convolution.getCurrentIRSize(), 64);
        loadAndWait (c.length, c.fileRate, 64);

        // The loader's conversion must give exactly the size the convolution reports for the same
        // length and rates.
        const auto expected = lengthAtProcessingRate (c.length, c.fileRate, c.processingRate);
        EXPECT_EQ (convolution.getCurrentIRSize(), expected);
    }
}

} // namespace
