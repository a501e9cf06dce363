#pragma once

namespace velmora
{

// Third-order ambisonics: ACN channel order, SN3D normalisation.
// Frame: x front, y left, z up; azimuth counts towards the left.
constexpr int kHoaChannels = 16;

// The 16 gains of direction (x, y, z), which need not be unit length.
// A zero-length or non-finite vector encodes the front.
void encodeDirection (float x, float y, float z, float* gains) noexcept;

// The 16 gains of a direction given in radians.
void encodeAzimuthElevation (float azimuth, float elevation, float* gains) noexcept;

} // namespace velmora
