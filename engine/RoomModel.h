#pragma once

#include <array>
#include <cmath>

namespace velmora
{

// Constants and single-value laws of the simulated room, shared by the renderer
// and kept apart so each law can be checked on its own.
namespace room
{
constexpr float pi = 3.1415927f;
constexpr float speedOfSound = 343.0f;
constexpr float baseWidth = 18.0f;  // metres at size 1
constexpr float baseLength = 25.0f; // metres at size 1
constexpr float capsuleOffset = 1.1f;
constexpr float subSourceOffset = 0.9f;

// Base delays of the eight late-reverberation lines, seconds at size 1.
constexpr std::array<float, 8> fdnDelayTimes { 0.0297f, 0.0371f, 0.0411f, 0.0437f,
                                               0.0531f, 0.0593f, 0.0677f, 0.0739f };

inline float degreesToRadians (float degrees) noexcept { return degrees * pi / 180.0f; }

inline float decibelsToGain (float decibels) noexcept { return std::pow (10.0f, decibels / 20.0f); }

// s += a (target - s) reaches a sine at hz with this a; formed in double.
inline float onePoleCoefficient (double hz, double sampleRate) noexcept
{
    return (float) (1.0 - std::exp (-(2.0 * 3.141592653589793 * hz) / sampleRate));
}

// The 25 ms parameter glide and other time-constant smoothers.
inline float smoothingCoefficient (double seconds, double sampleRate) noexcept
{
    return (float) (1.0 - std::exp (-1.0 / (seconds * sampleRate)));
}

// Radiation profile: 0 Omni, 1 Soft, 2 Medium, 3 Focused, 4 Generic.
inline float radiationFactor (float profile) noexcept
{
    if (profile < 0.5f) return 0.0f;
    if (profile < 1.5f) return 0.35f;
    if (profile < 2.5f) return 0.65f;
    if (profile < 3.5f) return 0.85f;
    return 0.5f;
}

// Gain of a source of radiation factor k heard off its axis by the angles
// whose sines and cosines are given, rolled by the roll angle.
inline float directivityGain (float k, float sinAz, float cosAz, float sinEl, float cosEl,
                              float sinRoll, float cosRoll) noexcept
{
    const float s = sinAz * cosRoll + sinEl * sinRoll;
    return (1.0f - 0.2f * k * s * s) * (1.0f - 0.5f * k * (1.0f - cosAz * cosEl));
}

inline float directDistanceLaw (float metres) noexcept { return 1.0f / (0.08f * metres + 1.0f); }
inline float reflectionDistanceLaw (float metres) noexcept { return 1.0f / (0.11f * metres + 1.0f); }
inline float airAbsorption (float metres) noexcept { return std::exp (-0.025f * metres); }

// 0 Classical, 1 Scoring, 2 Pop: how much of the room the balance may bring in.
inline float mixModeFactor (float mode) noexcept
{
    return mode < 0.5f ? 1.0f : mode < 1.5f ? 0.75f : 0.5f;
}

// Low-pass corner of the late lines: 18 kHz at damping 0 down to 800 Hz at 1.
inline float dampingCorner (float damping) noexcept { return 18000.0f * std::pow (0.0444444f, damping); }

// Loop gain of a line that falls by 60 dB in decay seconds.
inline float fdnLineGain (float delayTime, float size, float decay) noexcept
{
    return std::pow (10.0f, -3.0f * delayTime * size / decay);
}
} // namespace room

} // namespace velmora
