#pragma once

#include "SphericalHarmonics.h"

#include <array>
#include <cstdint>

namespace velmora
{

// One output channel of a loudspeaker layout, in the ambisonic frame (radians).
struct SpeakerDirection
{
    float azimuth = 0.0f;
    float elevation = 0.0f;
    bool isLfe = false; // fed separately; its decoder row stays zero
};

// Row s holds the gains that form output channel s from the 16 scene channels.
// Only rows below speakerCount are used, so a failed design decodes to silence.
struct HoaDecoder
{
    std::array<std::array<float, kHoaChannels>, kHoaChannels> matrix {};
    std::int32_t speakerCount = 0;
};

// Regularised, order-weighted pseudo-inverse of the layout (optionally max-rE
// weighted) scaled so a source straight ahead reaches the speakers with unit
// energy. On failure returns false and leaves speakerCount at 0.
bool designDecoder (HoaDecoder& decoder, const SpeakerDirection* speakers, std::int32_t count, bool maxRE) noexcept;

} // namespace velmora
