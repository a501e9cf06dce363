#include "engine/ImpulseResponseQueue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

using namespace velmora;

namespace
{

juce::AudioBuffer<float> responseOfLength (int length)
{
    juce::AudioBuffer<float> buffer (2, length);
    buffer.clear();
    return buffer;
}

TEST (ImpulseResponseQueue, HoldsThreeAndHandsThemOverInOrderOnePerTake)
{
    ImpulseResponseQueue queue;
    int published = 0;
    const auto onPublish = [&] { ++published; };

    EXPECT_TRUE (queue.push (responseOfLength (10), 44100.0, onPublish));
    EXPECT_TRUE (queue.push (responseOfLength (20), 48000.0, onPublish));
    EXPECT_TRUE (queue.push (responseOfLength (30), 96000.0, onPublish));

    auto fourth = responseOfLength (40);
    EXPECT_FALSE (queue.push (std::move (fourth), 48000.0, onPublish));
    EXPECT_EQ (published, 3) << "a refused response must not be reported as published";
    EXPECT_EQ (fourth.getNumSamples(), 40) << "a refused response stays with the caller";
    EXPECT_EQ (queue.getNumWaiting(), 3);

    std::vector<std::pair<int, double>> taken;
    const auto take = [&] (IrSlot& slot)
    {
        taken.emplace_back (slot.buffer.getNumSamples(), slot.sampleRate);
        auto moved = std::move (slot.buffer);
    };

    EXPECT_TRUE (queue.takeOldest (take));
    EXPECT_EQ (queue.getNumWaiting(), 2);

    // A freed slot takes a new response behind the waiting ones.
    EXPECT_TRUE (queue.push (std::move (fourth), 22050.0, onPublish));

    while (queue.takeOldest (take)) {}

    const std::vector<std::pair<int, double>> expected {
        { 10, 44100.0 }, { 20, 48000.0 }, { 30, 96000.0 }, { 40, 22050.0 }
    };
    EXPECT_EQ (taken, expected);
    EXPECT_EQ (queue.getNumWaiting(), 0);
}

TEST (ImpulseResponseQueue, MovesTheSamplesWithoutCopying)
{
    ImpulseResponseQueue queue;
    auto response = responseOfLength (1000);
    const float* samples = response.getReadPointer (1);

    ASSERT_TRUE (queue.push (std::move (response), 48000.0, [] {}));

    juce::AudioBuffer<float> received;
    ASSERT_TRUE (queue.takeOldest ([&] (IrSlot& slot) { received = std::move (slot.buffer); }));
    EXPECT_EQ (received.getReadPointer (1), samples);
}

TEST (ImpulseResponseQueue, EmptyQueueHandsNothingOver)
{
    ImpulseResponseQueue queue;
    int calls = 0;
    EXPECT_FALSE (queue.takeOldest ([&] (IrSlot&) { ++calls; }));
    EXPECT_EQ (calls, 0);
}

// What the audio thread does with the queue, one entry per call of take or
// unload: "take <length>" or "unload".
std::vector<std::string> takeAll (ImpulseResponseQueue& queue)
{
    std::vector<std::string> events;
    const auto take = [&] (IrSlot& slot)
    {
        events.push_back ("take " + std::to_string (slot.buffer.getNumSamples()));
        auto moved = std::move (slot.buffer);
    };
    const auto unload = [&] { events.emplace_back ("unload"); };

    // Until a call finds nothing to take and nothing to carry out.
    for (size_t before = events.size();; before = events.size())
        if (! queue.takeOldest (take, unload) && events.size() == before)
            return events;
}

// What the message thread gives: a response of that length, an unload, or a
// replacement by a response of that length (0: by none).
struct Step
{
    enum Kind { load, unload, replace } kind;
    int length = 0;
};

// Rounds of steps, the audio thread taking everything after each round.
struct Sequence
{
    const char* what;
    std::vector<std::vector<Step>> rounds;
    std::vector<std::string> expected;
};

void run (const Sequence& sequence)
{
    SCOPED_TRACE (sequence.what);
    ImpulseResponseQueue queue;
    std::vector<std::string> events;
    for (const auto& round : sequence.rounds)
    {
        for (const auto& step : round)
        {
            if (step.kind == Step::load)
                EXPECT_TRUE (queue.push (responseOfLength (step.length), 48000.0, [] {}));
            else if (step.kind == Step::unload)
                queue.pushUnload();
            else
                queue.replaceWaiting (responseOfLength (step.length), 48000.0);
        }
        const auto taken = takeAll (queue);
        events.insert (events.end(), taken.begin(), taken.end());
    }
    EXPECT_EQ (events, sequence.expected);
}

constexpr Step unload { Step::unload };
Step load (int length) { return { Step::load, length }; }
Step replace (int length) { return { Step::replace, length }; }

// An unload asked for before a response is queued is carried out before that
// response is handed over, never after it: a response loaded right after an
// unload stays in use.
TEST (ImpulseResponseQueue, AnUnloadGoesBeforeAResponseQueuedAfterIt)
{
    const Sequence sequences[] = {
        { "load; unload and load", { { load (10) }, { unload, load (20) } }, { "take 10", "unload", "take 20" } },
        { "load, unload and load at once", { { load (10), unload, load (20) } }, { "take 10", "unload", "take 20" } },
        { "unloads before the first load", { { unload, unload, load (10) } }, { "unload", "take 10" } },
        { "an unload last", { { load (10), load (20), unload } }, { "take 10", "take 20", "unload" } },
        { "unload, load, unload, load", { { load (10) }, { unload, load (20), unload, load (30) } },
          { "take 10", "unload", "take 20", "unload", "take 30" } },
    };
    for (const auto& sequence : sequences)
        run (sequence);
}

// A replacement never fails, drops every response and unload still waiting,
// and goes before whatever is given after it.
TEST (ImpulseResponseQueue, AReplacementTakesThePlaceOfWhatWaits)
{
    const Sequence sequences[] = {
        { "in place of a full queue", { { load (10), load (20), load (30), replace (40) } }, { "take 40" } },
        { "replacements one after another", { { replace (40), replace (50), replace (60) } }, { "take 60" } },
        { "a load after it", { { load (10), replace (40), load (50) } }, { "take 40", "take 50" } },
        { "an unload after it", { { replace (40), unload } }, { "take 40", "unload" } },
        { "an unload before it", { { load (10) }, { unload, replace (40) } }, { "take 10", "take 40" } },
        { "unload and load after it", { { load (10), replace (40), unload, load (50) } }, { "take 40", "unload", "take 50" } },
        { "by none", { { load (10) }, { load (20), load (30), replace (0) } }, { "take 10", "unload" } },
        { "a full queue after it", { { replace (40), load (50), load (60), load (70) } },
          { "take 40", "take 50", "take 60", "take 70" } },
    };
    for (const auto& sequence : sequences)
        run (sequence);
}

// The reader may find a replacement published between its look at the queue
// and its look at the replacement: loads given after the replacement still
// come after it, and the replacement frees no slot a later load took.
TEST (ImpulseResponseQueue, ReplacementAndLoadsFromAnotherThreadKeepTheirOrder)
{
    for (int round = 0; round < 200; ++round)
    {
        ImpulseResponseQueue queue;
        std::thread writer ([&]
        {
            queue.replaceWaiting (responseOfLength (40), 48000.0);
            EXPECT_TRUE (queue.push (responseOfLength (50), 48000.0, [] {}));
            EXPECT_TRUE (queue.push (responseOfLength (60), 48000.0, [] {}));
        });

        std::vector<std::string> events;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (10);
        while (events.size() < 3 && std::chrono::steady_clock::now() < deadline)
        {
            const auto taken = takeAll (queue);
            events.insert (events.end(), taken.begin(), taken.end());
        }
        writer.join();
        ASSERT_EQ (events, (std::vector<std::string> { "take 40", "take 50", "take 60" })) << "round " << round;
    }
}

} // namespace
