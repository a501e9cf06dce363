/*
 * Pins the room model's free functions to worked numbers: late-line loop gains, one-pole and
 * smoothing coefficients at 48 kHz, the damping corner, radiation factors, directivity gains and
 * the mix-mode factor. Each check compares one function's result with a fixed value.
 */
#include "engine/RoomModel.h"

#include <gtest/gtest.h>

using namespace velmora;

TEST (RoomModel, LateLineGainsAtTheDefaultDecay)
{
    // Indexed like room::fdnDelayTimes: entry k is the gain of line k at size 1 and decay 2.2.
    const float expected[8] = { 0.9110f, 0.8900f, 0.8789f, 0.8718f, 0.8464f, 0.8301f, 0.8085f, 0.7929f };
    for (size_t k = 0; k < 8; ++k)
        EXPECT_NEAR (room::fdnLineGain (room::fdnDelayTimes[k], 1.0f, 2.2f), expected[k], 1e-4f) << "line " << k;
}

TEST (RoomModel, LateLinesAlwaysDecay)
{
    // Across the clamped size and decay ranges every loop gain stays below 1.
    EXPECT_NEAR (room::fdnLineGain (0.0739f, 1.8f, 0.3f), 0.0468f, 1e-4f);
    // Largest decay at the smallest size gives the largest gain, 0.9847, and it still stays under
    // 1.
    EXPECT_NEAR (room::fdnLineGain (0.0297f, 0.6f, 8.0f), 0.9847f, 1e-4f);
    EXPECT_LT (room::fdnLineGain (0.0297f, 0.6f, 8.0f), 1.0f);
}

TEST (RoomModel, FilterCoefficientsAt48k)
{
    struct Case
    {
        const char* name;
        double hz;
        float expected;
    };
    // The expected values fit a = 1 - e^(-2 pi f / fs): 250 Hz gives 1 - e^(-0.0327) = 0.0322.
    const Case cases[] = {
        { "damping corner at 0.55", room::dampingCorner (0.55f), 0.3463f },
        { "wet low shelf", 250.0, 0.03220f },
        { "wet high shelf", 4000.0, 0.4076f },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (room::onePoleCoefficient (c.hz, 48000.0), c.expected, 1e-4f) << c.name;

    // The corners fit 18000 x (800 / 18000)^d, which is 3249 Hz at d = 0.55; the 25 ms smoothing
    // fits 1 - e^(-1 / 1200).
    EXPECT_NEAR (room::dampingCorner (0.55f), 3250.0f, 10.0f);
    EXPECT_NEAR (room::dampingCorner (0.0f), 18000.0f, 0.01f);
    EXPECT_NEAR (room::dampingCorner (1.0f), 800.0f, 0.01f);
    EXPECT_NEAR (room::smoothingCoefficient (0.025, 48000.0), 8.3299e-4f, 1e-7f);
}

TEST (RoomModel, RadiationProfilesAndTheirFloors)
{
    struct Case
    {
        float profile;
        float k;
    };
    // Fractional profiles give the factors of profiles 0 and 4, the nearest whole ones.
    const Case cases[] = { { 0, 0 }, { 1, 0.35f }, { 2, 0.65f }, { 3, 0.85f }, { 4, 0.5f }, { 0.49f, 0 }, { 3.6f, 0.5f } };
    for (const auto& c : cases)
        EXPECT_EQ (room::radiationFactor (c.profile), c.k) << c.profile;

    // Focused, facing straight away, unrolled: only the second factor falls, to 0.15.
    EXPECT_NEAR (room::directivityGain (0.85f, 0.0f, -1.0f, 0.0f, 1.0f, 0.0f, 1.0f), 0.15f, 1e-6f);
    // A quarter turn off in both angles, rolled by 45 degrees: the first factor reaches its floor 0.66.
    const float half = 0.70710678f;
    EXPECT_NEAR (room::directivityGain (0.85f, 1.0f, 0.0f, 1.0f, 0.0f, half, half), 0.66f * 0.575f, 1e-6f);
}

TEST (RoomModel, MixModesLimitTheRoom)
{
    // Each step of mode takes another 0.25 off the room.
    EXPECT_EQ (room::mixModeFactor (0.0f), 1.0f);
    EXPECT_EQ (room::mixModeFactor (1.0f), 0.75f);
    EXPECT_EQ (room::mixModeFactor (2.0f), 0.5f);
}
