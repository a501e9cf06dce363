/*
 * Stress-tests VelmoraProcessor instances that each have their own audio thread calling
 * processBlock in a loop and a loader thread calling loadImpulseResponse, all running at once.
 * Each loader starts only after its audio thread has processed a block, and cycles through three
 * stereo files of different lengths. A load either succeeds or is refused because the queue is
 * busy; per-instance counts are kept in an Outcome read only after the threads join. The checks
 * then confirm the last accepted file is the one the processor reports, and that the few responses
 * left waiting are taken over by processing further blocks.
 */
#include "ImpulseFiles.h"
#include "ProcessorIrTestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace velmora;
using namespace velmora::test;

namespace
{

// Several instances load responses while their audio threads take them over,
// all at once. Each convolution's loader queue accepts pushes from one thread
// at a time; this run is meant for the thread sanitizer, which reports any
// queue shared between the audio threads.
TEST (ImpulseResponseStress, ParallelInstancesLoadAndTakeOverAtOnce)
{
    constexpr int numInstances = 4;
    constexpr int loadsPerInstance = 150;

    TemporaryFolder temp;
    std::vector<juce::File> files;
    for (int length : { 64, 300, 2000 })
    {
        files.push_back (temp.file ("ir" + juce::String (length) + ".wav"));
        // Three 44.1 kHz files of 64, 300 and 2000 frames; a processor prepared at 48 kHz has to
        // convert each one.
        ASSERT_TRUE (writeAudioFile (files.back(), AudioFileKind::wav16, 2, length, 44100.0));
    }

    std::vector<std::unique_ptr<VelmoraProcessor>> processors;
    for (int i = 0; i < numInstances; ++i)
    {
        processors.push_back (std::make_unique<VelmoraProcessor>());
        // Each processor is prepared before any thread touches it.
        processors.back()->prepareToPlay (48000.0, 128);
    }

    // Each Outcome is written only by its own loader thread and read only after that thread joins,
    // so it needs no atomics.
    struct Outcome { int loaded = 0; int busy = 0; int other = 0; juce::String lastLoaded; };
    std::vector<Outcome> outcomes (numInstances);
    std::atomic<bool> stopAudio { false };
    // One counter per instance, written by its audio thread and read by its loader thread to know
    // when to start.
    std::vector<std::atomic<int>> blocksProcessed (numInstances);
    std::vector<std::thread> audioThreads, loaderThreads;

    for (int i = 0; i < numInstances; ++i)
    {
        auto& processor = *processors[(size_t) i];

        auto& blocks = blocksProcessed[(size_t) i];

        audioThreads.emplace_back ([&processor, &stopAudio, &blocks]
        {
            juce::AudioBuffer<float> buffer (2, 128);
            juce::MidiBuffer midi;
            while (! stopAudio.load())
            {
                buffer.clear();
                processor.processBlock (buffer, midi);
                ++blocks;
                std::this_thread::yield();
            }
        });

        loaderThreads.emplace_back ([&processor, &files, &blocks, &outcome = outcomes[(size_t) i], i]
        {
            // Loads start once this instance's audio thread runs.
            while (blocks.load() == 0)
                std::this_thread::yield();

            for (int n = 0; n < loadsPerInstance; ++n)
            {
                // Adding i offsets each instance's sequence, so at any moment the instances tend
                // to load different files.
                const auto& file = files[(size_t) (n + i) % files.size()];
                const auto result = processor.loadImpulseResponse (file, n % 2 == 0);
                if (result.isEmpty())
                {
                    ++outcome.loaded;
                    outcome.lastLoaded = file.getFullPathName();
                }
                else if (result == "IR loading queue is busy")
                {
                    ++outcome.busy;
                    std::this_thread::yield();
                }
                else
                {
                    ++outcome.other;
                }
            }
        });
    }

    // Loaders are joined before the audio threads stop, so the audio threads keep taking over
    // responses for as long as loads are still arriving.
    for (auto& t : loaderThreads)
        t.join();
    stopAudio = true;
    for (auto& t : audioThreads)
        t.join();

    for (int i = 0; i < numInstances; ++i)
    {
        SCOPED_TRACE ("instance " + std::to_string (i));
        auto& processor = *processors[(size_t) i];
        const auto& outcome = outcomes[(size_t) i];

        EXPECT_EQ (outcome.loaded + outcome.busy, loadsPerInstance);
        EXPECT_EQ (outcome.other, 0);
        EXPECT_GT (outcome.loaded, 0);
        // The reported path must be the last accepted file, so accepted loads end up taking effect
        // in the order they were made.
        EXPECT_EQ (impulsePathOf (processor), outcome.lastLoaded);

        // Whatever still waits is taken over by the next blocks, one each.
        const auto waiting = processor.getNumQueuedImpulseResponses();
        // No more than three responses can be waiting, the queue's capacity.
        EXPECT_LE (waiting, 3);
        processBlocks (processor, waiting);
        EXPECT_EQ (processor.getNumQueuedImpulseResponses(), 0);
    }
}

} // namespace
