/*
 * Checks designDecoder, which fills an HoaDecoder's matrix (speakers by ambisonic channels) from a
 * list of speaker directions, either plain or with max-rE weights. Layouts are written in degrees,
 * with left at positive azimuth, and converted to radians. decode encodes a horizontal source with
 * encodeAzimuthElevation and multiplies it by each matrix row to get speaker gains. The tests
 * compare those gains with worked values, check energy, left-right symmetry and zero LFE rows, and
 * relate the two weightings order by order. Refused layouts must leave a zero matrix and a speaker
 * count of 0.
 */
#include "engine/HoaDecoder.h"
#include "engine/SphericalHarmonics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace velmora;

namespace
{
struct Speaker
{
    const char* name;
    float azimuthDegrees, elevationDegrees;
    bool lfe = false;
};

struct Layout
{
    const char* name;
    std::vector<Speaker> speakers;

    // Degrees to radians with a float value of pi; the LFE flag passes through unchanged.
    std::vector<SpeakerDirection> directions() const
    {
        std::vector<SpeakerDirection> result;
        for (const auto& s : speakers)
            result.push_back ({ s.azimuthDegrees * 3.1415927f / 180.0f, s.elevationDegrees * 3.1415927f / 180.0f, s.lfe });
        return result;
    }

    int indexOf (const std::string& speaker) const
    {
        for (size_t i = 0; i < speakers.size(); ++i)
            if (speaker == speakers[i].name)
                return (int) i;
        // A missing name fails the test but returns 0, so the caller still reads a valid row.
        ADD_FAILURE() << "no speaker " << speaker << " in " << name;
        return 0;
    }
};

const Layout stereo { "stereo", { { "L", 30, 0 }, { "R", -30, 0 } } };
const Layout surround51 { "5.1", { { "L", 30, 0 }, { "R", -30, 0 }, { "C", 0, 0 }, { "LFE", 0, 0, true },
                                   { "Ls", 110, 0 }, { "Rs", -110, 0 } } };
const Layout surround71 { "7.1", { { "L", 30, 0 }, { "R", -30, 0 }, { "C", 0, 0 }, { "LFE", 0, 0, true },
                                   { "Lss", 90, 0 }, { "Rss", -90, 0 }, { "Lrs", 150, 0 }, { "Rrs", -150, 0 } } };
const Layout surround514 { "5.1.4", { { "L", 30, 0 }, { "R", -30, 0 }, { "C", 0, 0 }, { "LFE", 0, 0, true },
                                      { "Ls", 110, 0 }, { "Rs", -110, 0 }, { "Ltf", 45, 45 }, { "Rtf", -45, 45 },
                                      { "Ltr", 135, 45 }, { "Rtr", -135, 45 } } };
const Layout surround916 { "9.1.6", { { "L", 30, 0 }, { "R", -30, 0 }, { "C", 0, 0 }, { "LFE", 0, 0, true },
                                      { "Lss", 90, 0 }, { "Rss", -90, 0 }, { "Lrs", 150, 0 }, { "Rrs", -150, 0 },
                                      { "Lw", 60, 0 }, { "Rw", -60, 0 }, { "Ltf", 45, 45 }, { "Rtf", -45, 45 },
                                      { "Ltm", 90, 45 }, { "Rtm", -90, 45 }, { "Ltr", 135, 45 }, { "Rtr", -135, 45 } } };

const Layout* const allLayouts[] = { &stereo, &surround51, &surround71, &surround514, &surround916 };

HoaDecoder design (const Layout& layout, bool maxRE)
{
    HoaDecoder decoder;
    const auto directions = layout.directions();
    EXPECT_TRUE (designDecoder (decoder, directions.data(), (int) directions.size(), maxRE)) << layout.name;
    return decoder;
}

// Speaker gains for a source in the given direction.
std::vector<double> decode (const HoaDecoder& decoder, float azimuthDegrees)
{
    float scene[kHoaChannels];
    encodeAzimuthElevation (azimuthDegrees * 3.1415927f / 180.0f, 0.0f, scene);
    // Speaker s gets the dot product of matrix row s with the encoded scene, summed in double over
    // all kHoaChannels entries.
    std::vector<double> gains ((size_t) decoder.speakerCount, 0.0);
    for (int s = 0; s < decoder.speakerCount; ++s)
        for (int c = 0; c < kHoaChannels; ++c)
            gains[(size_t) s] += decoder.matrix[(size_t) s][(size_t) c] * scene[c];
    return gains;
}

bool allZero (const HoaDecoder& decoder)
{
    for (const auto& row : decoder.matrix)
        for (float entry : row)
            if (entry != 0.0f)
                return false;
    return true;
}

// Maps an ACN channel to its ambisonic order: 0 is order 0, 1 to 3 order 1, 4 to 8 order 2 and 9
// to 15 order 3. Order n starts at channel n squared.
int orderOf (int channel) { return channel < 1 ? 0 : channel < 4 ? 1 : channel < 9 ? 2 : 3; }
} // namespace

TEST (HoaDecoder, WorkedExamplesMatchBySpeaker)
{
    struct Case
    {
        const Layout* layout;
        bool maxRE;
        float sourceAzimuth;
        std::vector<std::pair<const char*, double>> expected;
    };
    // A 5.1 source straight ahead decodes plainly to the centre speaker alone, while max-rE
    // spreads it over L, R and C with a small negative gain at each rear. Stereo splits a frontal
    // source equally, 0.7071 to each side.
    const Case cases[] = {
        { &surround51, false, 0, { { "C", 1.0 }, { "L", 0.0 }, { "R", 0.0 }, { "LFE", 0.0 }, { "Ls", 0.0 }, { "Rs", 0.0 } } },
        { &surround51, true, 0, { { "L", 0.4412 }, { "R", 0.4412 }, { "C", 0.7813 }, { "LFE", 0.0 }, { "Ls", -0.0125 }, { "Rs", -0.0125 } } },
        { &stereo, false, 0, { { "L", 0.7071 }, { "R", 0.7071 } } },
        { &stereo, true, 0, { { "L", 0.7071 }, { "R", 0.7071 } } },
        { &stereo, false, 90, { { "L", -0.0764 }, { "R", 0.1353 } } },
        { &stereo, true, 90, { { "L", 0.1121 }, { "R", 0.0373 } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.layout->name) + (c.maxRE ? " max-rE" : " plain") + " source at "
                      + std::to_string (c.sourceAzimuth));
        const auto decoder = design (*c.layout, c.maxRE);
        EXPECT_EQ (decoder.speakerCount, (int) c.layout->speakers.size());
        const auto gains = decode (decoder, c.sourceAzimuth);
        for (const auto& [speaker, gain] : c.expected)
            EXPECT_NEAR (gains[(size_t) c.layout->indexOf (speaker)], gain, 1e-4) << speaker;
    }
}

TEST (HoaDecoder, EveryLayoutHasUnitFrontEnergyAndMirroredRows)
{
    for (const auto* layout : allLayouts)
    {
        for (bool maxRE : { false, true })
        {
            SCOPED_TRACE (std::string (layout->name) + (maxRE ? " max-rE" : " plain"));
            const auto decoder = design (*layout, maxRE);

            double energy = 0.0;
            // The squared gains for a frontal source must sum to 1 in every layout and for both
            // weightings.
            for (double g : decode (decoder, 0))
                energy += g * g;
            EXPECT_NEAR (energy, 1.0, 1e-5);

            for (size_t s = 0; s < layout->speakers.size(); ++s)
            {
                const auto& speaker = layout->speakers[s];
                const auto& row = decoder.matrix[s];
                // The LFE speaker takes no part in the decode, so its whole row must be zero.
                if (speaker.lfe)
                {
                    for (float entry : row)
                        EXPECT_EQ (entry, 0.0f) << "LFE row";
                    continue;
                }

                // The speaker at the mirrored azimuth gets the same row with the
                // left-right odd (sine) channels negated.
                int mirror = -1;
                for (size_t t = 0; t < layout->speakers.size(); ++t)
                    if (! layout->speakers[t].lfe && layout->speakers[t].azimuthDegrees == -speaker.azimuthDegrees
                        && layout->speakers[t].elevationDegrees == speaker.elevationDegrees)
                        mirror = (int) t;
                ASSERT_GE (mirror, 0) << speaker.name;

                for (int c = 0; c < kHoaChannels; ++c)
                {
                    const int order = orderOf (c);
                    // In ACN, the first n of order n's 2n+1 channels (those below n(n+1)) are the
                    // sine terms, which change sign under a left-right mirror. For order 1 that is
                    // channel 1 alone; for order 2 it is channels 4 and 5.
                    const bool sine = c < order * (order + 1);
                    const float expected = sine ? -row[(size_t) c] : row[(size_t) c];
                    EXPECT_NEAR (decoder.matrix[(size_t) mirror][(size_t) c], expected, 1e-5f)
                        << speaker.name << " against " << layout->speakers[(size_t) mirror].name << " ACN " << c;
                    // No entry may exceed 20 in magnitude, in any layout.
                    EXPECT_LE (std::abs (row[(size_t) c]), 20.0f);
                }
            }
        }
    }
}

TEST (HoaDecoder, MaxREDiffersOnlyByOrderWeights)
{
    // Per-order weights, for orders 0 to 3, that the max-rE design is expected to apply on top of
    // the plain one.
    const float orderGains[4] = { 1.0f, 0.8611363f, 0.6123336f, 0.30474699f };
    for (const auto* layout : allLayouts)
    {
        SCOPED_TRACE (layout->name);
        const auto plain = design (*layout, false);
        const auto weighted = design (*layout, true);

        // One common scale (the two normalisations) relates every entry.
        double scale = 0.0;
        for (size_t s = 0; s < layout->speakers.size(); ++s)
            for (int c = 0; c < kHoaChannels; ++c)
            {
                const double p = plain.matrix[s][(size_t) c];
                // Entries below 1e-3 are skipped, so no ratio is taken against a denominator that
                // small.
                if (std::abs (p) < 1e-3)
                    continue;
                const double ratio = weighted.matrix[s][(size_t) c] / (p * orderGains[orderOf (c)]);
                // The first usable entry fixes the common scale, and every other entry must match
                // it to within a relative 1e-4.
                if (scale == 0.0)
                    scale = ratio;
                EXPECT_NEAR (ratio, scale, 1e-4 * scale) << "speaker " << s << " ACN " << c;
            }
        EXPECT_GT (scale, 0.0);
    }
}

TEST (HoaDecoder, RefusedLayoutsLeaveASilentDecoder)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The next float above 1.5707964, the float nearest pi/2, so this elevation lies just one step
    // beyond the pole.
    const float tooHigh = std::nextafter (1.5707964f, 2.0f);
    struct Case
    {
        const char* name;
        std::vector<SpeakerDirection> speakers;
        int count;
    };
    const std::vector<SpeakerDirection> seventeen (17, SpeakerDirection { 0.1f, 0.0f, false });
    // "no speakers" passes a valid direction with a count of 0, so the count alone decides.
    // Seventeen speakers are refused, while the sixteen of 9.1.6 are accepted.
    const Case cases[] = {
        { "no speakers", { { 0.5f, 0.0f, false } }, 0 },
        { "seventeen speakers", seventeen, 17 },
        { "negative count", { { 0.5f, 0.0f, false } }, -1 },
        { "only LFE", { { 0.0f, 0.0f, true }, { 0.3f, 0.0f, true } }, 2 },
        { "NaN azimuth", { { 0.5f, 0.0f, false }, { nan, 0.0f, false } }, 2 },
        { "infinite elevation", { { 0.5f, std::numeric_limits<float>::infinity(), false } }, 1 },
        { "beyond the zenith", { { 0.5f, 0.0f, false }, { 0.0f, tooHigh, false } }, 2 },
        { "beyond the nadir", { { 0.5f, -tooHigh, false } }, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Starting from a working 5.1 decoder shows that a refusal clears the earlier design
        // rather than keeping it.
        HoaDecoder decoder = design (surround51, true); // a working decoder beforehand
        EXPECT_FALSE (designDecoder (decoder, c.speakers.data(), c.count, false));
        EXPECT_EQ (decoder.speakerCount, 0);
        EXPECT_TRUE (allZero (decoder));
    }
}

TEST (HoaDecoder, AcceptsTheZenithAndCoincidentSpeakers)
{
    // An elevation of exactly the float nearest pi/2 is accepted, the counterpart of the refused
    // case one step beyond.
    const std::vector<SpeakerDirection> zenith { { 0.5f, 0.0f, false }, { -0.5f, 0.0f, false }, { 0.0f, 1.5707964f, false } };
    HoaDecoder decoder;
    EXPECT_TRUE (designDecoder (decoder, zenith.data(), 3, false));
    EXPECT_EQ (decoder.speakerCount, 3);

    // Two speakers in the same direction are accepted and get equal gains.
    const std::vector<SpeakerDirection> twins { { 0.5f, 0.0f, false }, { 0.5f, 0.0f, false } };
    EXPECT_TRUE (designDecoder (decoder, twins.data(), 2, true));
    EXPECT_EQ (decoder.speakerCount, 2);
    const auto gains = decode (decoder, 0);
    EXPECT_NEAR (gains[0], gains[1], 1e-6);
}

TEST (HoaDecoder, CountLimitsTheSpeakersUsed)
{
    // Only the first count entries take part; the rest of the list is ignored.
    auto directions = surround51.directions();
    // A NaN direction past the count, which would be refused if it were read.
    directions.push_back ({ std::numeric_limits<float>::quiet_NaN(), 0.0f, false });
    HoaDecoder decoder;
    EXPECT_TRUE (designDecoder (decoder, directions.data(), 6, false));
    EXPECT_EQ (decoder.speakerCount, 6);
    // Row 6, past the six speakers used, stays zero.
    for (float entry : decoder.matrix[6])
        EXPECT_EQ (entry, 0.0f);
}
