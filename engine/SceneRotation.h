#pragma once

#include "SphericalHarmonics.h"

#include <cmath>

namespace velmora
{

// Turns a third-order scene about the vertical axis by psi radians: a sound at
// azimuth phi moves to phi + psi. Sines and cosines are kept for the last angle,
// since the angle only changes while the output yaw glides.
class SceneRotation
{
public:
    void setAngle (float psi) noexcept
    {
        if (psi == angle)
            return;
        angle = psi;
        for (int m = 1; m <= 3; ++m)
        {
            cosines[m] = std::cos ((float) m * psi);
            sines[m] = std::sin ((float) m * psi);
        }
    }

    void apply (float* s) const noexcept
    {
        for (int n = 1; n <= 3; ++n)
        {
            const int centre = n * (n + 1);
            for (int m = 1; m <= n; ++m)
            {
                // Channel centre - m follows sin (m az), centre + m follows cos (m az).
                const float a = s[centre - m];
                const float b = s[centre + m];
                const float c = cosines[m];
                const float d = sines[m];
                s[centre - m] = a * c + b * d;
                s[centre + m] = b * c - a * d;
            }
        }
    }

private:
    float angle = 0.0f;
    float cosines[4] { 1.0f, 1.0f, 1.0f, 1.0f };
    float sines[4] {};
};

} // namespace velmora
