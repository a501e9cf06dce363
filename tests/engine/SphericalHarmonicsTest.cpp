/*
 * Checks the encoders that turn a direction into kHoaChannels gains in ACN order, either from a
 * vector given to encodeDirection or from azimuth and elevation given to encodeAzimuthElevation.
 * The tests pin the front fallback for unusable vectors, the zenith, the sign of azimuth, the
 * energy of each order, the agreement of both forms and the effect of a left-right mirror.
 */
#include "engine/SphericalHarmonics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

using namespace velmora;

namespace
{
// The gains expected for a source straight ahead along +x, with no elevation.
constexpr float frontGains[kHoaChannels] = { 1, 0, 0, 1, 0, 0, -0.5f, 0, 0.8660254f, 0, 0, 0, 0, -0.61237246f, 0, 0.7905694f };
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
constexpr float infinity = std::numeric_limits<float>::infinity();
} // namespace

// Each case must give the front gains within 1e-6, even a vector whose squared length overflows or
// one holding NaN or infinity.
TEST (SphericalHarmonics, DegenerateVectorsEncodeTheFront)
{
    struct Case
    {
        const char* name;
        float x, y, z;
    };
    const Case cases[] = {
        { "front", 1, 0, 0 }, { "long front", 7, 0, 0 }, { "zero", 0, 0, 0 }, { "tiny", 1e-20f, 0, 0 },
        { "NaN", notANumber, 0, 0 }, { "infinite", infinity, 1, 0 }, { "overflowing", 3e38f, 3e38f, 0 },
    };
    for (const auto& c : cases)
    {
        float gains[kHoaChannels];
        encodeDirection (c.x, c.y, c.z, gains);
        for (int ch = 0; ch < kHoaChannels; ++ch)
            EXPECT_NEAR (gains[ch], frontGains[ch], 1e-6f) << c.name << " ACN " << ch;
    }
}

TEST (SphericalHarmonics, StraightUpHasOnlyZonalGains)
{
    float gains[kHoaChannels];
    encodeDirection (0, 0, 5, gains);
    for (int ch = 0; ch < kHoaChannels; ++ch)
    {
        // The zonal channels are those with m of zero, which sit at ACN index order*(order+1): 0,
        // 2, 6 and 12.
        const bool zonal = ch == 0 || ch == 2 || ch == 6 || ch == 12;
        EXPECT_NEAR (gains[ch], zonal ? 1.0f : 0.0f, 1e-6f) << "ACN " << ch;
    }
}

TEST (SphericalHarmonics, LeftIsPositiveAzimuth)
{
    float gains[kHoaChannels];
    // At a quarter turn of azimuth the first-order sine channel is 1 and the cosine channel is 0,
    // and ACN 8 (order 2, m 2) is negative.
    encodeAzimuthElevation (1.5707964f, 0.0f, gains);
    EXPECT_NEAR (gains[1], 1.0f, 1e-6f);
    EXPECT_NEAR (gains[3], 0.0f, 1e-6f);
    EXPECT_NEAR (gains[8], -0.8660254f, 1e-6f);
}

TEST (SphericalHarmonics, EveryOrderCarriesUnitEnergyInSN3D)
{
    // Sum over m of the squared SN3D gains of order n is 1 for every direction,
    // which pins all sixteen constants and signs at once.
    std::mt19937 random (3);
    // The points are not normalized, so the encoder must scale each vector to unit length itself.
    std::uniform_real_distribution<float> coordinate (-1.0f, 1.0f);
    for (int trial = 0; trial < 200; ++trial)
    {
        float gains[kHoaChannels];
        encodeDirection (coordinate (random), coordinate (random), coordinate (random), gains);
        for (int order = 0; order <= 3; ++order)
        {
            double energy = 0.0;
            for (int m = -order; m <= order; ++m)
                energy += gains[order * (order + 1) + m] * gains[order * (order + 1) + m];
            ASSERT_NEAR (energy, 1.0, 1e-5) << "order " << order;
        }
    }
}

TEST (SphericalHarmonics, AzimuthElevationMatchesTheVectorForm)
{
    std::mt19937 random (4);
    std::uniform_real_distribution<float> azimuth (-3.14f, 3.14f), elevation (-1.57f, 1.57f);
    for (int trial = 0; trial < 200; ++trial)
    {
        const float a = azimuth (random), e = elevation (random);
        float fromAngles[kHoaChannels], fromVector[kHoaChannels];
        encodeAzimuthElevation (a, e, fromAngles);
        // The unit vector that the angles describe, so both calls must agree to within a few float
        // steps.
        encodeDirection (std::cos (a) * std::cos (e), std::sin (a) * std::cos (e), std::sin (e), fromVector);
        for (int ch = 0; ch < kHoaChannels; ++ch)
            ASSERT_FLOAT_EQ (fromAngles[ch], fromVector[ch]);
    }
}

TEST (SphericalHarmonics, MirroringLeftRightFlipsOnlySineChannels)
{
    float left[kHoaChannels], right[kHoaChannels];
    encodeDirection (0.3f, 0.8f, 0.2f, left);
    encodeDirection (0.3f, -0.8f, 0.2f, right);
    for (int ch = 0; ch < kHoaChannels; ++ch)
    {
        const int order = ch < 1 ? 0 : ch < 4 ? 1 : ch < 9 ? 2 : 3;
        // Channels with negative m come before index order*(order+1) and scale with the sine of
        // the azimuth, so negating y negates only them; for example ACN 5 has order 2 and 5 < 6.
        const bool sine = ch < order * (order + 1);
        EXPECT_FLOAT_EQ (right[ch], sine ? -left[ch] : left[ch]) << "ACN " << ch;
    }
}
