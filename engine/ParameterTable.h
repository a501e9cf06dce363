/*
 * Defines the plugin's parameters as constexpr table rows: id, display name, range, default and
 * step. The param enum names each row's position and its count sizes the table, so other code
 * indexes rows by name, as in ParameterTable[param::decay]. Nothing in the type system ties an
 * enumerator to its row; that pairing is kept by writing both in the same order, and the
 * static_asserts in ParameterTable.cpp sample it. findParameterIndex maps an id string back to its
 * row, at compile time or at run time.
 */
#pragma once

#include <array>
#include <string_view>

namespace velmora
{

// One row of the table; plain data, so the whole table can be constexpr.
struct ParameterSpec
{
    // Compared as a string_view by findParameterIndex, so it must be null-terminated; with a
    // duplicate id the lookup returns the earlier row.
    const char* id;
    const char* name;
    // Must stay below maximum: heldValue in ParameterLayout.cpp divides by maximum - minimum.
    float minimum;
    float maximum;
    // Also what heldValue puts in place of NaN and what RenderParams starts the matching field at.
    float defaultValue;
    // Besides the snapping interval, a nonzero step makes createParameterLayout build the
    // parameter as discrete.
    float step; // 0 means continuous
};

// Table positions, named after the parameter ids.
namespace param
{
// The values index ParameterTable directly, so the enumerator order must match the row order
// exactly.
enum Index : int
{
    x, depth, width, wet, decay, damping, size, gain, height, yaw, pitch, roll,
    profile, autoaim, air, distance, directivity, invertWet, mute, solo, bypass,
    hidden, group, micX, micY, micZ, predelay, globalWet, mode, wetLow, wetHigh,
    micYaw, groupLink, useIR, hoaStereo, maxRE, lfeGain, fieldYaw,
    // Not a parameter: its value is the number of enumerators before it, 38.
    count
};
} // namespace param

// Sizes ParameterTable and bounds the search in findParameterIndex.
constexpr int kNumParameters = param::count;

// Row order is the parameter index used everywhere. Ids must never change:
// hosts key automation and saved states by them.
inline constexpr std::array<ParameterSpec, kNumParameters> ParameterTable { {
    { "x",           "Stage X",              -1.0f,   1.0f,  -0.65f, 0.0f },
    { "depth",       "Stage depth",           0.0f,   1.0f,   0.22f, 0.0f },
    { "width",       "Source width",          0.0f,   1.0f,   0.65f, 0.0f },
    { "wet",         "Room balance",          0.0f,   1.0f,   0.35f, 0.0f },
    { "decay",       "Decay seconds",         0.3f,   8.0f,   2.2f,  0.0f },
    { "damping",     "Absorption",            0.0f,   1.0f,   0.55f, 0.0f },
    { "size",        "Room scale",            0.6f,   1.8f,   1.0f,  0.0f },
    { "gain",        "Channel dB",          -24.0f,  12.0f,   0.0f,  0.0f },
    { "height",      "Source height m",       0.0f,  12.0f,   1.2f,  0.0f },
    { "yaw",         "Source yaw deg",     -180.0f, 180.0f,   0.0f,  0.0f },
    { "pitch",       "Source pitch deg",    -90.0f,  90.0f,   0.0f,  0.0f },
    { "roll",        "Source roll deg",    -180.0f, 180.0f,   0.0f,  0.0f },
    { "profile",     "Radiation profile",     0.0f,   4.0f,   0.0f,  1.0f },
    { "autoaim",     "Auto aim",              0.0f,   1.0f,   1.0f,  1.0f },
    { "air",         "Air absorption",        0.0f,   1.0f,   1.0f,  1.0f },
    { "distance",    "Distance scaling",      0.0f,   1.0f,   1.0f,  1.0f },
    { "directivity", "Directivity on dry",    0.0f,   1.0f,   1.0f,  1.0f },
    { "invertWet",   "Invert wet polarity",   0.0f,   1.0f,   0.0f,  1.0f },
    { "mute",        "Mute",                  0.0f,   1.0f,   0.0f,  1.0f },
    { "solo",        "Solo",                  0.0f,   1.0f,   0.0f,  1.0f },
    { "bypass",      "Bypass",                0.0f,   1.0f,   0.0f,  1.0f },
    { "hidden",      "Hide stage icon",       0.0f,   1.0f,   0.0f,  1.0f },
    { "group",       "Scene group",           1.0f,  16.0f,   1.0f,  1.0f },
    { "micX",        "Microphone X m",      -15.0f,  15.0f,   0.0f,  0.0f },
    { "micY",        "Microphone depth m",  -10.0f,  20.0f,   0.0f,  0.0f },
    { "micZ",        "Microphone height m",   0.1f,  12.0f,   1.5f,  0.0f },
    { "predelay",    "Wet predelay ms",       0.0f, 250.0f,   0.0f,  0.0f },
    { "globalWet",   "Room balance offset",  -0.5f,   0.5f,   0.0f,  0.0f },
    { "mode",        "Mix mode",              0.0f,   2.0f,   0.0f,  1.0f },
    { "wetLow",      "Wet low shelf dB",    -12.0f,  12.0f,   0.0f,  0.0f },
    { "wetHigh",     "Wet high shelf dB",   -12.0f,  12.0f,   0.0f,  0.0f },
    { "micYaw",      "Microphone yaw deg", -180.0f, 180.0f,   0.0f,  0.0f },
    { "groupLink",   "Link room controls",    0.0f,   1.0f,   0.0f,  1.0f },
    { "useIR",       "Use imported IR",       0.0f,   1.0f,   0.0f,  1.0f },
    { "hoaStereo",   "HOA stereo decode",     0.0f,   1.0f,   0.0f,  1.0f },
    { "maxRE",       "Max rE decoder",        0.0f,   1.0f,   1.0f,  1.0f },
    { "lfeGain",     "LFE send dB",         -60.0f,   0.0f, -60.0f,  0.0f },
    { "fieldYaw",    "Output yaw deg",     -180.0f, 180.0f,   0.0f,  0.0f },
} };

// Table index of an id, or -1.
constexpr int findParameterIndex (std::string_view id) noexcept
{
    // Linear scan in row order, so the first matching row wins; being constexpr it can run inside
    // a static_assert. Example: "decay" stops at i = 4, which is param::decay.
    for (int i = 0; i < kNumParameters; ++i)
        if (id == ParameterTable[(size_t) i].id)
            return i;
    // Reached for unknown and empty ids, and for ids that differ only in case, since string_view
    // comparison is exact.
    return -1;
}

} // namespace velmora
