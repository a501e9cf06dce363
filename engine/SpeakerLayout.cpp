/*
 * Maps loudspeaker channel types to directions by a linear search of a fixed placement table,
 * converting its degrees to radians on the way out. fillSpeakerDirections walks a channel set's
 * first 16 channels in order and stores one direction per slot. Slots past the set's size, and any
 * type missing from the table, keep the value-initialised SpeakerDirection.
 */
#include "SpeakerLayout.h"

namespace velmora
{

namespace
{
using CS = juce::AudioChannelSet;

struct SpeakerPlacement
{
    CS::ChannelType type;
    float azimuthDegrees;   // positive to the left
    float elevationDegrees;
    bool isLfe;
};

// "LFE 2" is an ordinary speaker straight ahead; only "LFE" takes the feed.
constexpr SpeakerPlacement placements[] = {
    { CS::left, 30, 0, false },              { CS::right, -30, 0, false },
    { CS::centre, 0, 0, false },             { CS::LFE, 0, 0, true },
    { CS::leftSurround, 110, 0, false },     { CS::rightSurround, -110, 0, false },
    { CS::leftCentre, 15, 0, false },        { CS::rightCentre, -15, 0, false },
    { CS::centreSurround, 180, 0, false },   { CS::leftSurroundSide, 90, 0, false },
    { CS::rightSurroundSide, -90, 0, false },{ CS::topMiddle, 0, 90, false },
    { CS::topFrontLeft, 45, 45, false },     { CS::topFrontCentre, 0, 45, false },
    { CS::topFrontRight, -45, 45, false },   { CS::topRearLeft, 135, 45, false },
    { CS::topRearCentre, 180, 45, false },   { CS::topRearRight, -135, 45, false },
    { CS::LFE2, 0, 0, false },               { CS::leftSurroundRear, 150, 0, false },
    { CS::rightSurroundRear, -150, 0, false },{ CS::wideLeft, 60, 0, false },
    { CS::wideRight, -60, 0, false },        { CS::topSideLeft, 90, 45, false },
    { CS::topSideRight, -90, 45, false },
};
} // namespace

SpeakerDirection speakerDirectionFor (juce::AudioChannelSet::ChannelType type) noexcept
{
    // The first match wins, and each type appears only once in the table. Example: topFrontLeft
    // gives 45 × 3.1415927 / 180 ≈ 0.785 rad for both azimuth and elevation.
    for (const auto& p : placements)
        if (p.type == type)
            return { p.azimuthDegrees * 3.1415927f / 180.0f, p.elevationDegrees * 3.1415927f / 180.0f, p.isLfe };

    // Ambisonic, bottom, proximity, discrete and unknown channels sit straight ahead.
    return {};
}

void fillSpeakerDirections (const juce::AudioChannelSet& set, std::array<SpeakerDirection, kHoaChannels>& directions) noexcept
{
    // Clearing first stops slots beyond this set's size from keeping directions left by an
    // earlier, larger set.
    directions.fill ({});
    // Channels past 16 are dropped. A 7.1 set fills 8 slots and leaves the other 8 at the default.
    const int count = juce::jmin (set.size(), kHoaChannels);
    for (int k = 0; k < count; ++k)
        directions[(size_t) k] = speakerDirectionFor (set.getTypeOfChannel (k));
}

} // namespace velmora
