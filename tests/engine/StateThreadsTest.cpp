// Hosts save and restore from threads of their own (Ardour's headless
// sessions, any Linux host before an editor opens), while the framework's
// message thread writes the parameter tree and automation plays. Run under
// ThreadSanitizer this shows any write to the live tree from such a thread.
#include "ImpulseFiles.h"
#include "ProcessorTestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace juce
{
// The framework's own step of its message loop (every platform has one).
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

using namespace velmora;
using namespace velmora::test;

namespace
{
// Two states to restore: one without a response, one naming a short one with
// "useIR" on.
struct TwoStates
{
    TwoStates()
    {
        written = writeAudioFile (response, AudioFileKind::wav16, 2, 480, 48000.0);
        VelmoraProcessor source;
        states[0] = saveState (source);
        source.parameters.state.setProperty ("impulsePath", response.getFullPathName(), nullptr);
        source.setParameterByIndex (param::useIR, 1.0f);
        states[1] = saveState (source);
    }

    TemporaryFolder temp;
    juce::File response = temp.file ("room.wav");
    bool written = false;
    juce::MemoryBlock states[2];
};
} // namespace

TEST (StateThreads, HostThreadsSaveAndRestoreWhileTheMessageThreadAndAutomationChangeParameters)
{
    // Restored by turns.
    const TwoStates two;
    ASSERT_TRUE (two.written);
    const auto& states = two.states;

    VelmoraProcessor processor;
    processor.prepareToPlay (48000.0, 256);

    std::atomic<bool> done { false };
    std::atomic<int> saves { 0 }, restores { 0 }, blocks { 0 };

    std::thread saver ([&]
    {
        while (! done)
        {
            EXPECT_GT (saveState (processor).getSize(), 8u);
            ++saves;
        }
    });

    std::thread restorer ([&]
    {
        for (int i = 0; ! done; ++i)
        {
            const auto& blob = states[i % 2];
            processor.setStateInformation (blob.getData(), (int) blob.getSize());
            ++restores;
        }
    });

    // The host's audio thread, applying automation as the VST3 wrapper does.
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        auto* x = processor.parameters.getParameter ("x");
        for (int i = 0; ! done; ++i)
        {
            x->setValue ((float) (i % 100) / 100.0f);
            buffer.clear();
            processor.processBlock (buffer, midi);
            ++blocks;
        }
    });

    // This thread is the framework's message thread: a user's edits, and the
    // framework's timer copying parameter values into the tree.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (30);
    for (int i = 0; (saves < 200 || restores < 200 || blocks < 200) && std::chrono::steady_clock::now() < deadline; ++i)
    {
        processor.setParameterByIndex (param::depth, (float) (i % 10) / 10.0f);
        processor.setParameterByIndex (param::wet, (float) (i % 7) / 7.0f);
        while (juce::dispatchNextMessageOnSystemQueue (true)) {}
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    done = true;
    saver.join();
    restorer.join();
    audio.join();
    EXPECT_GE (saves.load(), 200);
    EXPECT_GE (restores.load(), 200);
    EXPECT_GE (blocks.load(), 200);

    // What it saves now loads back unchanged.
    const auto saved = saveState (processor);
    VelmoraProcessor reopened;
    reopened.setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_EQ (saveState (reopened), saved);
}

// Hosts activate (prepareToPlay) on an engine thread of their own, while a
// restore on another thread, or a preset on the message thread, checks the
// saved response against the rate it is to play at. Run under
// ThreadSanitizer this shows the rate read while preparing writes it.
TEST (StateThreads, ARestoreChecksItsResponseWhileAnotherThreadPrepares)
{
    const TwoStates two;
    ASSERT_TRUE (two.written);
    const auto& state = two.states[1];

    VelmoraProcessor processor;
    std::atomic<bool> done { false };
    std::thread engine ([&]
    {
        for (int i = 0; ! done; ++i)
            processor.prepareToPlay (i % 2 == 0 ? 44100.0 : 96000.0, 256);
    });

    for (int i = 0; i < 200; ++i)
    {
        processor.setStateInformation (state.getData(), (int) state.getSize());
        ASSERT_TRUE (processor.hasLoadedImpulseResponse());
    }
    done = true;
    engine.join();
}
