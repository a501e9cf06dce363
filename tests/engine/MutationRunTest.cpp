#include "ImpulseFiles.h"
#include "InstanceAsNew.h"
#include "ProcessorIrTestHelpers.h"
#include "StateObservation.h"
#include "support/Deadline.h"
#include "support/Mutations.h"

#include "engine/ImpulseResponseLoader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iostream>
#include <set>

using namespace velmora;
using namespace velmora::test;

namespace
{

// Fixed seeds and bounded counts: the same cases on every run, a few seconds
// in all in the release build. Fewer cases reach less (measured): 10,000
// states never hold a value the framework moves on its way back, 5,000 no
// text that has to be cut to what a state can keep; 750 files per format
// leave out branches of the FLAC and AIFF readers.
constexpr unsigned kResponseSeed = 20270119u;
constexpr unsigned kStateSeed = 20270322u;
constexpr int kStateCases = 20000 / kMutationRunShare;
constexpr int kResponseCasesPerFormat = 1500;

std::string textOf (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    return { static_cast<const char*> (bytes.getData()), bytes.getSize() };
}

bool sameSamples (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;
    for (int c = 0; c < a.getNumChannels(); ++c)
        if (std::memcmp (a.getReadPointer (c), b.getReadPointer (c), sizeof (float) * (size_t) a.getNumSamples()) != 0)
            return false;
    return true;
}

} // namespace

// A valid state with a response and a layout, mutated where its structure is:
// every result is refused without a trace or taken within the limits, what
// is saved afterwards is what is used, and that saved state comes back: an
// instance as new takes it and saves it again byte for byte.
TEST (MutationRun, StatesAreRefusedOrHeldToLimits)
{
    TemporaryFolder temp;
    const auto response = temp.file ("ir.wav");
    ASSERT_TRUE (writeAudioFile (response, AudioFileKind::wav16, 2, 480, 48000.0));

    std::string base;
    {
        VelmoraProcessor source;
        auto& state = source.parameters.state;
        state.setProperty ("impulsePath", response.getFullPathName(), nullptr);
        state.setProperty ("trackName", "Violins", nullptr);
        juce::ValueTree layout ("StageLayout");
        for (const auto* name : { "Violins", "Violas", "Horns" })
            layout.appendChild (juce::ValueTree ("Instrument", { { "id", name }, { "name", name }, { "x", 0.2 }, { "depth", 0.4 }, { "family", 1 } }), nullptr);
        state.appendChild (layout, nullptr);
        base = savedXml (source)->toString().toStdString();
    }

    VelmoraProcessor processor;
    processor.prepareToPlay (48000.0, 256);
    VelmoraProcessor second;
    InstanceAsNew asNew (second);
    std::mt19937 random (kStateSeed);
    int changed = 0;
    std::set<std::string> roundTripped;

    auto before = observe (processor);
    for (int i = 0; i < kStateCases && ! ::testing::Test::HasFailure(); ++i)
    {
        const auto text = mutateXml (base, random);
        SCOPED_TRACE ("state case " + std::to_string (i) + ": " + text.substr (0, 300));
        const auto blob = containerOf (text);

        finishWithin (kHostileInputDeadline, "state case " + std::to_string (i),
                      [&] { processor.setStateInformation (blob.getData(), (int) blob.getSize()); });

        const auto after = observe (processor);
        // Nothing touches the instance between a case that changed nothing and the next.
        if (after == before)
            continue;
        ++changed;
        expectHeldToLimits (processor, after);
        if (i % 20 == 0)
            EXPECT_TRUE (outputIsFinite (processor));

        // Many mutations leave the same state behind: each one is checked once.
        juce::MemoryBlock saved, savedAgain;
        processor.getStateInformation (saved);
        before = observe (processor); // saving writes the registry's name and colour into the state
        if (! roundTripped.emplace (static_cast<const char*> (saved.getData()), saved.getSize()).second)
            continue;
        ASSERT_TRUE (second.restoreState (saved.getData(), (int) saved.getSize()));
        second.getStateInformation (savedAgain);
        ASSERT_EQ (savedAgain, saved) << saved.toString();
        ASSERT_TRUE (second.restoreState (asNew.newState().getData(), (int) asNew.newState().getSize()));
        ASSERT_TRUE (asNew.isBack());
    }
    std::cout << "[ mutation ] " << kStateCases << " states, " << changed << " changed the instance, "
              << roundTripped.size() << " different states saved\n";
}

// One valid file per format, mutated in its chunks and header fields, its data
// cut short, or chained with another stream of its format: each
// load finishes, gives the same answer twice (nothing read is uninitialised),
// and what is taken is whole and within the bound; every 25th case also goes
// through the processor, where a refusal changes nothing.
TEST (MutationRun, ResponseFilesAreRefusedOrReadTheSameEveryTime)
{
    struct Format { AudioFileKind kind; const char* extension; AudioContainer container; };
    const Format formats[] = {
        { AudioFileKind::wav16,     ".wav",  AudioContainer::riff },
        { AudioFileKind::wavFloat,  ".wav",  AudioContainer::riff },
        { AudioFileKind::aiff24,    ".aiff", AudioContainer::aiff },
        { AudioFileKind::flac24,    ".flac", AudioContainer::compressed },
        { AudioFileKind::oggVorbis, ".ogg",  AudioContainer::compressed },
    };

    TemporaryFolder temp;
    const auto good = temp.file ("good.wav");
    ASSERT_TRUE (writeAudioFile (good, AudioFileKind::wav16, 2, 480, 48000.0));
    VelmoraProcessor processor;
    processor.prepareToPlay (48000.0, 256);
    ASSERT_EQ (processor.loadImpulseResponse (good, true), juce::String());

    std::mt19937 random (kResponseSeed);
    int taken = 0, cases = 0;

    for (const auto& format : formats)
    {
        const auto original = temp.file (juce::String ("original") + format.extension);
        ASSERT_TRUE (writeAudioFile (original, format.kind, 2, 600, 48000.0));
        const auto base = textOf (original);
        const auto file = temp.file (juce::String ("mutated") + format.extension);

        // A mono stream at another rate, to chain with the stereo one.
        const auto other = temp.file (juce::String ("other") + format.extension);
        ASSERT_TRUE (writeAudioFile (other, format.kind, 1, 300, 44100.0));
        const auto otherStream = textOf (other);

        for (int i = 0; i < kResponseCasesPerFormat && ! ::testing::Test::HasFailure(); ++i, ++cases)
        {
            const auto bytes = mutateAudioFile (base, format.container, random, otherStream);
            const auto what = std::string (format.extension) + " case " + std::to_string (i);
            SCOPED_TRACE (what);
            file.deleteFile();
            if (! bytes.empty())
                ASSERT_TRUE (file.replaceWithData (bytes.data(), bytes.size()));
            else
                ASSERT_TRUE (file.create().wasOk());

            ImpulseResponseData first, second;
            juce::String firstMessage, secondMessage;
            finishWithin (kHostileInputDeadline, what, [&]
            {
                firstMessage = readImpulseResponseFile (file, 48000.0, first);
                secondMessage = readImpulseResponseFile (file, 48000.0, second);
            });
            EXPECT_EQ (firstMessage, secondMessage);

            if (firstMessage.isEmpty())
            {
                ++taken;
                EXPECT_TRUE (sameSamples (first.buffer, second.buffer));
                EXPECT_LE (first.buffer.getNumChannels(), 2);
                EXPECT_LE (first.buffer.getMagnitude (0, first.buffer.getNumSamples()), kMaxImpulseSampleMagnitude);
            }

            if (i % 25 != 0)
                continue;
            const auto path = impulsePathOf (processor);
            juce::String message;
            finishWithin (kHostileInputDeadline, what, [&] { message = processor.loadImpulseResponse (file, false); });
            EXPECT_EQ (message, firstMessage);
            if (message.isNotEmpty())
                EXPECT_EQ (impulsePathOf (processor), path);
            EXPECT_EQ (processor.getRawParameter (param::useIR), 1.0f);
            EXPECT_TRUE (outputIsFinite (processor));
        }
    }
    std::cout << "[ mutation ] " << cases << " response files, " << taken << " taken\n";
}
