/*
 * Builds a decoding matrix for ambisonics up to order 3. Each non-LFE speaker direction is encoded
 * into scene-channel gains, and the order-weighted Gram matrix of those gains is regularised and
 * inverted by Gauss-Jordan elimination. The inverse turns each speaker's gains into its decoding
 * row, optionally tapered per order. The rows are then scaled so a frontal source gives unit total
 * energy; any invalid input, singular system or extreme entry returns false with speakerCount left
 * at 0.
 */
#include "HoaDecoder.h"

#include <cmath>
#include <utility>

namespace velmora
{

namespace
{
// Channel 0 is order 0, channels 1 to 3 are order 1, 4 to 8 are order 2, and 9 and up are order 3.
constexpr int orderOfChannel (int channel) noexcept
{
    return channel < 1 ? 0 : channel < 4 ? 1 : channel < 9 ? 2 : 3;
}

// Legendre polynomials P0..P3 at the largest root of P4.
constexpr float maxREOrderGains[4] = { 1.0f, 0.8611363f, 0.6123336f, 0.30474699f };

constexpr float halfPi = 1.5707964f;
} // namespace

bool designDecoder (HoaDecoder& decoder, const SpeakerDirection* speakers, std::int32_t count, bool maxRE) noexcept
{
    // Cleared before any check, so every early return leaves a decoder that outputs silence.
    decoder.speakerCount = 0;
    for (auto& row : decoder.matrix)
        row.fill (0.0f);

    if (count < 1 || count > kHoaChannels || speakers == nullptr)
        return false;

    // Indexed by active (non-LFE) speaker, not output channel. For example, with an LFE at channel
    // 3, active index 3 maps back to output channel 4.
    float gains[kHoaChannels][kHoaChannels] {};
    int channelOfActive[kHoaChannels] {};
    int active = 0;

    for (int s = 0; s < count; ++s)
    {
        const auto& speaker = speakers[s];
        if (speaker.isLfe)
            continue;

        if (! std::isfinite (speaker.azimuth) || ! std::isfinite (speaker.elevation)
            || std::abs (speaker.elevation) > halfPi)
            return false;

        channelOfActive[active] = s;
        encodeAzimuthElevation (speaker.azimuth, speaker.elevation, gains[active]);
        ++active;
    }

    if (active == 0)
        return false;

    double weight[kHoaChannels];
    for (int c = 0; c < kHoaChannels; ++c)
    {
        // The weight is 2*order+1; for example, channel 6 is order 2, so its weight is 5.
        const float root = std::sqrt ((float) (2 * orderOfChannel (c) + 1));
        weight[c] = (double) (root * root);
    }

    // Augmented [G | I] for Gauss-Jordan inversion.
    double augmented[kHoaChannels][2 * kHoaChannels] {};
    const int n = active;

    for (int k = 0; k < n; ++k)
    {
        for (int l = 0; l < n; ++l)
        {
            double sum = 0.0;
            for (int c = 0; c < kHoaChannels; ++c)
                sum += (double) gains[k][c] * (double) gains[l][c] * weight[c];
            // The small diagonal term keeps the matrix invertible when speakers coincide or
            // outnumber what the channels can tell apart.
            augmented[k][l] = sum + (k == l ? 1e-4 : 0.0);
        }
        augmented[k][n + k] = 1.0;
    }

    // Partial pivoting over the first n columns; when it finishes, columns n to 2n-1 hold the
    // inverse.
    for (int d = 0; d < n; ++d)
    {
        int pivotRow = d;
        double largest = std::abs (augmented[d][d]);
        for (int r = d + 1; r < n; ++r)
        {
            if (std::abs (augmented[r][d]) > largest)
            {
                largest = std::abs (augmented[r][d]);
                pivotRow = r;
            }
        }

        // A near-zero pivot means the system cannot be solved reliably, so the decoder stays
        // zeroed.
        if (largest < 1e-12)
            return false;

        if (pivotRow != d)
            for (int col = 0; col < 2 * n; ++col)
                std::swap (augmented[d][col], augmented[pivotRow][col]);

        const double pivot = augmented[d][d];
        for (int col = 0; col < 2 * n; ++col)
            augmented[d][col] /= pivot;

        for (int r = 0; r < n; ++r)
        {
            if (r == d)
                continue;
            const double factor = augmented[r][d];
            for (int col = 0; col < 2 * n; ++col)
                augmented[r][col] -= factor * augmented[d][col];
        }
    }

    for (int k = 0; k < n; ++k)
    {
        // The row is the speaker's inverse row times the weighted gains of all active speakers. It
        // is written at the speaker's output channel, so LFE rows stay zero.
        auto& row = decoder.matrix[(size_t) channelOfActive[k]];
        for (int c = 0; c < kHoaChannels; ++c)
        {
            double sum = 0.0;
            for (int i = 0; i < n; ++i)
                sum += augmented[k][n + i] * (double) gains[i][c] * weight[c];

            const float orderGain = maxRE ? maxREOrderGains[orderOfChannel (c)] : 1.0f;
            row[(size_t) c] = (float) sum * orderGain;
        }
    }

    float front[kHoaChannels];
    encodeAzimuthElevation (0.0f, 0.0f, front);

    double energy = 0.0;
    for (int s = 0; s < count; ++s)
    {
        double v = 0.0;
        for (int c = 0; c < kHoaChannels; ++c)
            v += (double) (front[c] * decoder.matrix[(size_t) s][(size_t) c]);
        energy += v * v;
    }

    if (energy < 1e-10)
        return false;

    const float scale = (float) (1.0 / std::sqrt (energy));
    for (auto& row : decoder.matrix)
    {
        for (auto& entry : row)
        {
            entry *= scale;
            // The matrix may be partly scaled here, but speakerCount is still 0, so none of it is
            // used.
            if (! std::isfinite (entry) || std::abs (entry) > 20.0f)
                return false;
        }
    }

    // Counts output channels, including LFE ones, so every row up to the last output channel is
    // read.
    decoder.speakerCount = count;
    return true;
}

} // namespace velmora
