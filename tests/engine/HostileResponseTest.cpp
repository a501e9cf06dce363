#include "ImpulseFiles.h"
#include "ProcessorIrTestHelpers.h"
#include "support/Deadline.h"
#if ! JUCE_WINDOWS
 #include "support/SwitchingLink.h"
#endif

#include "engine/ImpulseResponseLoader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>

#if ! JUCE_WINDOWS
 #include <sys/stat.h>
#endif

using namespace velmora;
using namespace velmora::test;

namespace
{

const juce::String missingMessage = "IR file is missing";
const juce::String formatMessage = "Use a mono or stereo WAV/AIFF impulse";
const juce::String limitsMessage = "IR must contain 2 to 2,000,000 samples and be at most 30 seconds";
const juce::String unusableMessage = "IR contains non-finite samples";

// Little- and big-endian fields, and chunks as the two container formats lay them out.
std::string le (std::uint32_t value, int bytes)
{
    std::string out;
    for (int i = 0; i < bytes; ++i)
        out += (char) ((value >> (8 * i)) & 0xff);
    return out;
}

std::string le64 (std::uint64_t value)
{
    return le ((std::uint32_t) value, 4) + le ((std::uint32_t) (value >> 32), 4);
}

std::string be (std::uint32_t value, int bytes)
{
    std::string out;
    for (int i = bytes - 1; i >= 0; --i)
        out += (char) ((value >> (8 * i)) & 0xff);
    return out;
}

std::string padded (std::string chunk, std::size_t bodySize)
{
    return (bodySize & 1) != 0 ? chunk + '\0' : chunk;
}

std::string riffChunk (const std::string& id, const std::string& body, std::uint32_t sizeField)
{
    return padded (id + le (sizeField, 4) + body, body.size());
}

std::string riffChunk (const std::string& id, const std::string& body)
{
    return riffChunk (id, body, (std::uint32_t) body.size());
}

std::string wav (const std::string& chunks)
{
    return "RIFF" + le ((std::uint32_t) (4 + chunks.size()), 4) + "WAVE" + chunks;
}

// format 1 is integer PCM, 3 is IEEE float.
std::string fmt (int format, int channels, std::uint32_t rate, int bits)
{
    const auto frameBytes = (std::uint32_t) (channels * bits / 8);
    return riffChunk ("fmt ", le ((std::uint32_t) format, 2) + le ((std::uint32_t) channels, 2) + le (rate, 4)
                                  + le (rate * frameBytes, 4) + le (frameBytes, 2) + le ((std::uint32_t) bits, 2));
}

std::string floatSamples (int count, int where, float value)
{
    std::string out;
    for (int i = 0; i < count; ++i)
    {
        const auto sample = i == where ? value : 0.25f * std::exp (-0.01f * (float) i);
        std::uint32_t bits;
        std::memcpy (&bits, &sample, sizeof (bits));
        out += le (bits, 4);
    }
    return out;
}

// An RF64 file of mono 16-bit samples whose size table states `dataSize`; its
// 32-bit chunk sizes say "see the table", as RF64 writers leave them.
std::string rf64 (std::uint64_t dataSize, const std::string& samples)
{
    const auto sizeTable = le64 (0x7fffffffffffff00ull) + le64 (dataSize) + le64 (samples.size() / 2) + le (0, 4);
    return "RF64" + le (0xffffffffu, 4) + "WAVE" + riffChunk ("ds64", sizeTable) + fmt (1, 1, 48000, 16)
         + "data" + le (0xffffffffu, 4) + samples;
}

std::string validWav16 (const std::string& trailing = {})
{
    return wav (fmt (1, 1, 48000, 16) + riffChunk ("data", std::string (960, '\x10')) + trailing);
}

// The 80-bit extended number of an AIFF sample rate.
std::string extended (double rate)
{
    if (rate <= 0.0)
        return std::string (10, '\0');
    int exponent = 0;
    const auto mantissa = std::frexp (rate, &exponent);
    const auto bits = (std::uint64_t) std::ldexp (mantissa, 64);
    return be ((std::uint32_t) (16383 + exponent - 1), 2) + be ((std::uint32_t) (bits >> 32), 4) + be ((std::uint32_t) bits, 4);
}

std::string aiffChunk (const std::string& id, const std::string& body, bool pad = true)
{
    const auto chunk = id + be ((std::uint32_t) body.size(), 4) + body;
    return pad ? padded (chunk, body.size()) : chunk;
}

std::string form (const std::string& type, const std::string& chunks)
{
    return "FORM" + be ((std::uint32_t) (4 + chunks.size()), 4) + type + chunks;
}

std::string comm (int channels, std::uint32_t frames, int bits, double rate)
{
    return be ((std::uint32_t) channels, 2) + be (frames, 4) + be ((std::uint32_t) bits, 2) + extended (rate);
}

std::string ssnd (std::size_t bytes)
{
    return aiffChunk ("SSND", be (0, 4) + be (0, 4) + std::string (bytes, '\x10'));
}

bool writeBytes (const juce::File& file, const std::string& bytes)
{
    return file.replaceWithData (bytes.data(), bytes.size());
}

struct HostileResponse
{
    std::string what;
    // Makes the file in the folder; false when this system cannot.
    std::function<bool (const juce::File&)> make;
    juce::String expected; // empty: taken, the rest of the file ignored
    const char* extension = ".wav"; // the format manager picks readers by it
};

std::function<bool (const juce::File&)> bytes (std::string content)
{
    return [content] (const juce::File& file) { return writeBytes (file, content); };
}

std::vector<HostileResponse> hostileResponses()
{
    const std::string bigClaim = le (0xfffffff0u, 4);
    return {
        // What the hostile files below are made from, read as it should be.
        { "plain WAV", bytes (validWav16()), {} },
        { "plain AIFF", bytes (form ("AIFF", aiffChunk ("COMM", comm (1, 480, 16, 48000.0)) + ssnd (960))), {}, ".aiff" },
        { "zero-length file", [] (const juce::File& f) { return f.create().wasOk(); }, formatMessage },
        // Cut short: the frames the file holds are taken.
        { "data size beyond the file", bytes (wav (fmt (1, 1, 48000, 16) + "data" + le (1000000, 4) + std::string (960, '\x10'))), {} },
        { "data size beyond the file, one frame held", bytes (wav (fmt (1, 1, 48000, 16) + "data" + le (1000000, 4) + std::string (3, '\x10'))), limitsMessage },
        { "no data chunk", bytes (wav (fmt (1, 1, 48000, 16))), formatMessage },
        // The 64-bit sizes of an RF64 file: a data size near 2^63 overflowed the
        // reader's arithmetic. Only the undefined-behaviour sanitizer build
        // catches that overflow: without the reader's bound the other builds
        // still pass these rows.
        { "RF64 data size near 2^63", bytes (rf64 (0x7fffffffffffffffull, std::string (960, '\x10'))), {} },
        { "RF64 data size past 2^63", bytes (rf64 (0x8000000000000000ull, std::string (960, '\x10'))), limitsMessage },
        { "0 channels", bytes (wav (fmt (1, 0, 48000, 16) + riffChunk ("data", std::string (960, '\x10')))), formatMessage },
        { "65,535 channels", bytes (wav (fmt (1, 65535, 48000, 16) + riffChunk ("data", std::string (65535 * 2 * 3, '\x10')))), formatMessage },
        { "sample rate 0", bytes (wav (fmt (1, 1, 0, 16) + riffChunk ("data", std::string (960, '\x10')))), formatMessage },
        { "12-bit float WAV", bytes (wav (fmt (3, 1, 48000, 12) + riffChunk ("data", std::string (960, '\x10')))), formatMessage },
        { "64-bit float WAV, which the reader cannot decode", bytes (wav (fmt (3, 1, 48000, 64) + riffChunk ("data", std::string (960, '\x10')))), formatMessage },
        { "a sample of 1e38", bytes (wav (fmt (3, 1, 48000, 32) + riffChunk ("data", floatSamples (480, 100, 1.0e38f)))), unusableMessage },
        { "a sample just past +60 dB", bytes (wav (fmt (3, 1, 48000, 32) + riffChunk ("data", floatSamples (480, 479, -1000.5f)))), unusableMessage },
        { "a sample at +60 dB", bytes (wav (fmt (3, 1, 48000, 32) + riffChunk ("data", floatSamples (480, 3, 1000.0f)))), {} },
        { "metadata chunk claiming 4 GiB after the data", bytes (validWav16 ("bext" + bigClaim)), {} },
        { "metadata chunk claiming 4 GiB before the data", bytes (wav (fmt (1, 1, 48000, 16) + "smpl" + bigClaim + riffChunk ("data", std::string (960, '\x10')))), formatMessage },
        { "AIFF with 32,767 bits per sample", bytes (form ("AIFF", aiffChunk ("COMM", comm (2, 480, 32767, 48000.0)) + ssnd (480 * 8191))), formatMessage, ".aiff" },
        { "AIFF sample rate 0", bytes (form ("AIFF", aiffChunk ("COMM", comm (1, 480, 16, 0.0)) + ssnd (960))), formatMessage, ".aiff" },
        { "AIFF without SSND", bytes (form ("AIFF", aiffChunk ("COMM", comm (1, 480, 16, 48000.0)))), formatMessage, ".aiff" },
        { "AIFF frames beyond the file", bytes (form ("AIFF", aiffChunk ("COMM", comm (1, 480000, 16, 48000.0)) + ssnd (960)).substr (0, 600)), {}, ".aiff" },
        { "AIFC COMM of odd size without its pad byte",
          bytes (form ("AIFC", aiffChunk ("COMM", comm (1, 480, 16, 48000.0) + "NONE" + std::string (1, '\0'), false) + ssnd (960))),
          formatMessage, ".aiff" },
        { "AIFF INST chunk claiming 4 GiB after SSND",
          bytes (form ("AIFF", aiffChunk ("COMM", comm (1, 480, 16, 48000.0)) + ssnd (960) + "INST" + be (0xfffffff0u, 4))), {}, ".aiff" },
        { "plain Ogg Vorbis", [] (const juce::File& f) { return writeAudioFile (f, AudioFileKind::oggVorbis, 2, 4800, 48000.0); }, {}, ".ogg" },
        { "a folder", [] (const juce::File& f) { return f.createDirectory().wasOk(); }, missingMessage },
        { "longer than any response file",
          [] (const juce::File& f)
          {
              // Sparse where the system allows: only the size matters.
              juce::FileOutputStream out (f);
              return out.openedOk() && out.setPosition (kMaxImpulseFileBytes) && out.writeByte (0);
          },
          limitsMessage },
#if ! JUCE_WINDOWS
        // Opening a pipe blocks until a writer comes; none ever does.
        { "a named pipe", [] (const juce::File& f) { return mkfifo (f.getFullPathName().toRawUTF8(), 0600) == 0; }, missingMessage },
        { "a link to a named pipe",
          [] (const juce::File& f)
          {
              const auto pipe = f.getSiblingFile (f.getFileName() + ".pipe");
              return mkfifo (pipe.getFullPathName().toRawUTF8(), 0600) == 0 && pipe.createSymbolicLink (f, true);
          },
          missingMessage },
        // Reading it never ends.
        { "a link to a device", [] (const juce::File& f) { return juce::File ("/dev/zero").createSymbolicLink (f, true); }, missingMessage },
#endif
    };
}

struct HostileResponses : ::testing::Test
{
    TemporaryFolder temp;
    VelmoraProcessor processor;
    juce::File good = temp.file ("good.wav");

    void SetUp() override
    {
        processor.prepareToPlay (48000.0, 256);
        ASSERT_TRUE (writeAudioFile (good, AudioFileKind::wav16, 2, 4800, 48000.0));
        ASSERT_EQ (processor.loadImpulseResponse (good, true), juce::String());
        processBlocks (processor, 1);
    }

    juce::File make (const HostileResponse& c, int index)
    {
        const auto file = temp.file ("hostile" + juce::String (index) + c.extension);
        return c.make (file) ? file : juce::File();
    }
};

// Loaded from the editor: each file gets its message, the same one every
// time, and a refused one leaves the response, its path and "useIR" alone.
TEST_F (HostileResponses, LoadsAreRefusedWithTheirMessageAndChangeNothing)
{
    const auto cases = hostileResponses();
    for (size_t i = 0; i < cases.size(); ++i)
    {
        const auto& c = cases[i];
        SCOPED_TRACE (c.what);
        const auto file = make (c, (int) i);
        ASSERT_NE (file, juce::File());

        const auto pathBefore = impulsePathOf (processor);
        for (int attempt = 0; attempt < 3; ++attempt)
        {
            juce::String message;
            finishWithin (kHostileInputDeadline, c.what, [&] { message = processor.loadImpulseResponse (file, true); });
            EXPECT_EQ (message, c.expected) << "attempt " << attempt;
            processBlocks (processor, 1);
        }

        if (c.expected.isNotEmpty())
            EXPECT_EQ (impulsePathOf (processor), pathBefore);
        EXPECT_EQ (processor.getRawParameter (param::useIR), 1.0f);
        EXPECT_TRUE (outputIsFinite (processor));
    }
}

// Named in a saved project: opening it neither hangs nor takes the file, and
// "useIR" is switched off as for any response that cannot be reloaded.
TEST_F (HostileResponses, NamedInAStateTheyLeaveUseIrOff)
{
    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
    ASSERT_NE (xml, nullptr);

    const auto cases = hostileResponses();
    for (size_t i = 0; i < cases.size(); ++i)
    {
        const auto& c = cases[i];
        if (c.expected.isEmpty())
            continue;
        SCOPED_TRACE (c.what);
        const auto file = make (c, (int) i);
        ASSERT_NE (file, juce::File());

        xml->setAttribute ("impulsePath", file.getFullPathName());
        juce::MemoryBlock state;
        juce::AudioProcessor::copyXmlToBinary (*xml, state);

        VelmoraProcessor reopened;
        reopened.prepareToPlay (48000.0, 256);
        finishWithin (kHostileInputDeadline, c.what, [&] { reopened.setStateInformation (state.getData(), (int) state.getSize()); });

        EXPECT_EQ (reopened.getRawParameter (param::useIR), 0.0f);
        EXPECT_EQ (reopened.getNumQueuedImpulseResponses(), 0);
        EXPECT_TRUE (outputIsFinite (reopened));
    }
}

#if ! JUCE_WINDOWS
// A path that is a response when it is checked and a pipe when it is opened
// (or the other way round) is taken or missing, never opened as a pipe:
// that open would block the host for ever.
TEST_F (HostileResponses, ALinkSwitchingBetweenAResponseAndAPipeNeverBlocks)
{
    const auto pipe = temp.file ("pipe");
    ASSERT_EQ (mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
    SwitchingLink link (temp.file ("switching.wav"), good, pipe);

    // Until each outcome has come often enough to show the link switching under the loads.
    int taken = 0, missing = 0;
    for (int i = 0; i < 20000 && (i < 200 || taken < 10 || missing < 10); ++i)
    {
        juce::String message;
        finishWithin (kHostileInputDeadline, "load " + std::to_string (i),
                      [&] { message = processor.loadImpulseResponse (link.file(), true); });
        processBlocks (processor, 1);

        if (message.isEmpty())
            ++taken;
        else if (message == missingMessage)
            ++missing;
        else
            ADD_FAILURE() << "load " << i << ": " << message;
    }
    EXPECT_GE (taken, 10);
    EXPECT_GE (missing, 10);
    EXPECT_TRUE (outputIsFinite (processor));
}
#endif

} // namespace
