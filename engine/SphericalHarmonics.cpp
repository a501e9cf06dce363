/*
 * Computes third-order real spherical-harmonic gains for one direction. The vector is first
 * normalised, then each of the 16 channels gets a fixed polynomial in x, y and z. The
 * azimuth-elevation form builds the Cartesian vector and passes it on.
 */
#include "SphericalHarmonics.h"

#include <cmath>

namespace velmora
{

void encodeDirection (float x, float y, float z, float* gains) noexcept
{
    const float length = std::sqrt (x * x + y * y + z * z);

    // A vector shorter than 1e-12, or one with a NaN or infinite part, falls back to +x, so every
    // gain stays finite.
    if (! std::isfinite (length) || length < 1e-12f)
    {
        x = 1.0f;
        y = 0.0f;
        z = 0.0f;
    }
    else
    {
        x /= length;
        y /= length;
        z /= length;
    }

    const float x2 = x * x;
    const float y2 = y * y;
    const float z2 = z * z;

    // Example, straight front (1, 0, 0): channels 0 and 3 give 1, 6 gives -0.5, 8 gives 0.866, 13
    // gives -0.612 and 15 gives 0.79.
    gains[0] = 1.0f;
    gains[1] = y;
    gains[2] = z;
    gains[3] = x;
    gains[4] = 1.7320508f * x * y;
    gains[5] = 1.7320508f * y * z;
    gains[6] = 0.5f * (3.0f * z2 - 1.0f);
    gains[7] = 1.7320508f * x * z;
    gains[8] = 0.8660254f * (x2 - y2);
    gains[9] = 0.7905694f * y * (3.0f * x2 - y2);
    gains[10] = 3.8729835f * x * y * z;
    gains[11] = 0.61237246f * y * (5.0f * z2 - 1.0f);
    gains[12] = 0.5f * z * (5.0f * z2 - 3.0f);
    gains[13] = 0.61237246f * x * (5.0f * z2 - 1.0f);
    gains[14] = 1.9364917f * z * (x2 - y2);
    gains[15] = 0.7905694f * x * (x2 - 3.0f * y2);
}

void encodeAzimuthElevation (float azimuth, float elevation, float* gains) noexcept
{
    // Positive azimuth gives +y, which is left. At elevation pi/2 the horizontal part vanishes, so
    // every azimuth gives straight up.
    const float cosElevation = std::cos (elevation);
    encodeDirection (std::cos (azimuth) * cosElevation,
                     std::sin (azimuth) * cosElevation,
                     std::sin (elevation),
                     gains);
}

} // namespace velmora
