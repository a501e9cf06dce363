#include "engine/ImpulseResponseQueue.h"

#include <gtest/gtest.h>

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

} // namespace
