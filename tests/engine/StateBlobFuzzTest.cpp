/*
 * Feeds 3000 seeded blobs to setStateInformation on a prepared processor. The blobs are random
 * bytes or damaged forms of a valid saved state. Whether a blob counts as accepted is decided here
 * from the framework's container reader, not from the processor. After an accepted blob every
 * parameter must be finite and inside its ParameterTable range. After a refused blob the observed
 * state must match the snapshot taken before the load.
 */
#include "ImpulseFiles.h"
#include "ProcessorIrTestHelpers.h"
#include "StateObservation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace velmora;
using namespace velmora::test;

namespace
{

// Whether the framework's own container reader and the root test accept the blob.
bool isAcceptable (const juce::MemoryBlock& blob)
{
    // The copy gets four zeroed bytes past its end, while the reader is still told only the
    // original size.
    juce::MemoryBlock padded (blob);
    padded.setSize (blob.getSize() + 4, true);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (padded.getData(), (int) blob.getSize());
    // A blob is accepted only when it parses and its root tag is VelmoraState.
    return xml != nullptr && xml->hasTagName ("VelmoraState");
}

// Seeded, so every run feeds the same blobs: random bytes, valid states with
// flipped bytes, cut short or with another length field, and valid states
// whose parameter values and properties are replaced by odd texts.
TEST (StateBlobFuzz, RandomAndMutatedStatesNeverCrashAndRefusedOnesChangeNothing)
{
    TemporaryFolder temp;
    const auto response = temp.file ("ir.wav");
    ASSERT_TRUE (writeAudioFile (response, AudioFileKind::wav16, 2, 480, 48000.0));

    VelmoraProcessor processor;
    processor.prepareToPlay (48000.0, 128);

    // The template state is saved by a separate processor, with a real response path and a
    // StageLayout child so that those paths are exercised too.
    std::unique_ptr<juce::XmlElement> base;
    {
        VelmoraProcessor source;
        source.parameters.state.setProperty ("impulsePath", response.getFullPathName(), nullptr);
        source.parameters.state.appendChild (juce::ValueTree ("StageLayout"), nullptr);
        juce::MemoryBlock blob;
        source.getStateInformation (blob);
        base = juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
    }
    ASSERT_NE (base, nullptr);

    std::mt19937 random (20240611u);
    const auto uniform = [&] (int low, int high) { return std::uniform_int_distribution<int> (low, high) (random); };

    const char* oddTexts[] = { "nan", "-nan", "inf", "-inf", "1e39", "-1e400", "", "abc", "0x7f", "1e-45",
                               "  3.5", "99999999999999999999", "-0", "\xc3\xa9", "0.5garbage", "NaN(123)" };
    // Picks one odd text uniformly; the list holds non-finite, out-of-range, empty, non-numeric
    // and non-ASCII values.
    const auto oddText = [&] { return juce::String::fromUTF8 (oddTexts[uniform (0, (int) std::size (oddTexts) - 1)]); };

    const auto mutatedXml = [&]
    {
        // Each blob starts from a fresh copy of the template, so edits never pile up from one
        // iteration to the next.
        auto xml = std::make_unique<juce::XmlElement> (*base);
        const auto edits = uniform (1, 6);
        for (int e = 0; e < edits; ++e)
        {
            switch (uniform (0, 4))
            {
                // getChildElement returns null for an index past the last child, so that edit is
                // then skipped.
                case 0: if (auto* p = xml->getChildElement (uniform (0, kNumParameters - 1))) p->setAttribute ("value", oddText()); break;
                case 1: if (auto* p = xml->getChildElement (uniform (0, kNumParameters - 1))) p->setAttribute ("id", oddText()); break;
                case 2: xml->setAttribute ("instrumentArtwork", oddText()); break;
                case 3: xml->setAttribute ("trackColour", oddText()); break;
                // Half of these edits restore the real path, so some blobs name a loadable
                // response.
                default: xml->setAttribute ("impulsePath", uniform (0, 1) == 0 ? oddText() : response.getFullPathName()); break;
            }
        }
        juce::MemoryBlock blob;
        juce::AudioProcessor::copyXmlToBinary (*xml, blob);
        return blob;
    };

    int refused = 0, accepted = 0;
    for (int iteration = 0; iteration < 3000; ++iteration)
    {
        juce::MemoryBlock blob;
        // Cycles through the five kinds, so each kind gets 600 of the 3000 iterations.
        switch (iteration % 5)
        {
            case 0:
            {
                blob.setSize ((size_t) uniform (0, 64));
                for (size_t i = 0; i < blob.getSize(); ++i)
                    blob[i] = (char) uniform (0, 255);
                // Half of these blobs start with the container's four magic bytes, so they get
                // past that check and reach the length and parse steps.
                if (blob.getSize() >= 4 && uniform (0, 1) == 0)
                    blob.copyFrom ("VC2!", 0, 4);
                break;
            }
            case 1:
            {
                blob = mutatedXml();
                // The template is never empty, so the range 0 to size-1 is always valid.
                for (int flips = uniform (1, 8); flips > 0; --flips)
                    blob[(size_t) uniform (0, (int) blob.getSize() - 1)] = (char) uniform (0, 255);
                break;
            }
            case 2:
            {
                blob = mutatedXml();
                // Cuts the blob to any length from zero up to its full size.
                blob.setSize ((size_t) uniform (0, (int) blob.getSize()));
                break;
            }
            case 3:
            {
                blob = mutatedXml();
                const auto length = (juce::uint32) random();
                // Overwrites bytes 4 to 7, the container's length field, with a random 32-bit
                // value.
                blob.copyFrom (&length, 4, 4);
                break;
            }
            default:
                blob = mutatedXml();
                break;
        }

        // Snapshot taken before the load, so a refused blob can be shown to have changed nothing.
        const auto before = observe (processor);
        processor.setStateInformation (blob.getData(), (int) blob.getSize());
        processBlocks (processor, 1, 128); // keeps the response queue drained

        if (isAcceptable (blob))
        {
            ++accepted;
            for (int i = 0; i < kNumParameters; ++i)
            {
                const auto value = processor.getRawParameter (i);
                const auto& spec = ParameterTable[(size_t) i];
                // Every parameter must be finite and within its table's minimum and maximum,
                // whatever text the blob gave it.
                ASSERT_TRUE (std::isfinite (value) && value >= spec.minimum && value <= spec.maximum)
                    << "iteration " << iteration << ": " << spec.id << " = " << value;
            }
        }
        else
        {
            ++refused;
            ASSERT_TRUE (observe (processor) == before) << "iteration " << iteration << " changed a refused state";
        }
    }

    // Both kinds of blob must have been fed in earnest.
    EXPECT_GT (accepted, 500);
    // With at least 500 of each outcome, neither branch of the checks can pass without being run.
    EXPECT_GT (refused, 500);
}

} // namespace
