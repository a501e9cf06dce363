/*
 * Tests DelayLine as a ring buffer. After assign sets a length, write pushes samples, and read or
 * a precomputed tap returns a linearly interpolated past value, clamped to what the line holds.
 * clear and an unassigned line must read as silence.
 */
#include "engine/DelayLine.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>

using namespace velmora;

namespace
{
// A line of 16 holding 1, 2, 3, ... as written, the newest being `count`.
DelayLine countingLine (int count)
{
    DelayLine line;
    line.assign (16);
    for (int i = 1; i <= count; ++i)
        line.write ((float) i);
    return line;
}
} // namespace

TEST (DelayLine, ReadsWhatWasWrittenDelayMinusOneSamplesAgo)
{
    // A 16-sample line after 40 writes. Delay 1 is the newest, 40, and delay 2 is 39; 1.25 lies a
    // quarter of the way toward 39, giving 39.75.
    const auto line = countingLine (40); // wrapped twice
    struct Case
    {
        float delay, expected;
    };
    const Case cases[] = {
        { 1.0f, 40.0f }, { 2.0f, 39.0f }, { 14.0f, 27.0f }, { 1.25f, 39.75f }, { 3.5f, 37.5f }, { 13.9f, 27.1f },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (line.read (c.delay), c.expected, 1e-5f) << "delay " << c.delay;
}

TEST (DelayLine, DelayIsLimitedToTheLine)
{
    const auto line = countingLine (40);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        const char* name;
        float delay, expected;
    };
    // Delays at or below 1, and NaN, clamp to the newest sample. Delays of 14 (the length minus 2)
    // and above, up to infinity, clamp to 14 and read 27.
    const Case cases[] = {
        { "zero", 0.0f, 40.0f },       { "negative", -5.0f, 40.0f },  { "NaN", nan, 40.0f },
        { "minus infinity", -inf, 40.0f }, { "length - 2", 14.0f, 27.0f }, { "beyond", 15.5f, 27.0f },
        { "huge", 1e30f, 27.0f },      { "infinity", inf, 27.0f },
    };
    for (const auto& c : cases)
        EXPECT_EQ (line.read (c.delay), c.expected) << c.name;
}

TEST (DelayLine, TapsReadExactlyLikeDelays)
{
    DelayLine line;
    line.assign (1000);
    std::mt19937 random (1);
    // Delays from -2 to 1010 on a 1000-sample line reach both clamps; taps must match read
    // exactly, not within a tolerance.
    std::uniform_real_distribution<float> sample (-1.0f, 1.0f), delay (-2.0f, 1010.0f);
    const float fixedDelays[] = { 1.0f, 1.5f, 2.0f, 997.0f, 998.0f, 997.9999f, 1.0000001f };

    for (int step = 0; step < 3000; ++step)
    {
        line.write (sample (random));
        const float d = delay (random);
        ASSERT_EQ (line.readTap (line.makeTap (d)), line.read (d)) << d;
        for (float fixed : fixedDelays)
            ASSERT_EQ (line.readTap (line.makeTap (fixed)), line.read (fixed)) << fixed;
    }
}

TEST (DelayLine, ClearKeepsTheLengthAndSilences)
{
    auto line = countingLine (5);
    line.clear();
    EXPECT_EQ (line.size(), 16u);
    EXPECT_EQ (line.getWriteIndex(), 0u);
    for (float delay : { 1.0f, 3.5f, 14.0f })
        EXPECT_EQ (line.read (delay), 0.0f);
    line.write (9.0f);
    EXPECT_EQ (line.read (1.0f), 9.0f);
}

TEST (DelayLine, UnassignedLineIsSilentAndHarmless)
{
    DelayLine line;
    line.write (1.0f);
    EXPECT_EQ (line.size(), 0u);
    EXPECT_EQ (line.read (5.0f), 0.0f);
    EXPECT_EQ (line.readTap (line.makeTap (5.0f)), 0.0f);

    // A one-sample line never returns what was written to it.
    DelayLine single;
    single.assign (1);
    single.write (3.0f);
    EXPECT_EQ (single.read (1.0f), 0.0f);
}
