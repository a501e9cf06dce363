/*
 * A per-sample spatial renderer. prepare sizes the delay lines for a rate and calls reset. After
 * that, each process call clamps the parameters and then, for every sample, glides the smoothed
 * copy toward them, writes the input into two delay lines, and builds a direct path and six
 * mirrored early reflections for each of two pickups. It then feeds the reflections into an
 * eight-line feedback network and mixes dry with equalised wet. Smoothed values, filter states and
 * delay contents persist between calls. When hoaOut is given, it also writes 16 channels that are
 * encoded from the same paths.
 */
#pragma once

// The renderer's algorithm written out literally, every value evaluated on every
// sample. The real renderer caches what has not moved; the tests hold its output
// to this one.

#include "engine/DelayLine.h"
#include "engine/RenderParams.h"
#include "engine/SpatialRenderer.h"
#include "engine/SphericalHarmonics.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace velmora::testing
{

class ReferenceRenderer
{
public:
    // Input lines hold 1.5 s plus 8 samples, which is 72,008 samples at 48 kHz. Feedback lines
    // hold 0.3 s, which covers the longest feedback read of 0.0739 × 1.8 ≈ 0.133 s.
    void prepare (double rate)
    {
        sampleRate = rate;
        for (auto& line : inputLines)
            line.assign ((std::size_t) (1.5 * rate) + 8);
        for (auto& line : fdnLines)
            line.assign ((std::size_t) (0.3 * rate) + 8);
        // This is a one-pole glide with a 25 ms time constant. At 48 kHz the coefficient is 1 −
        // e^(−1/1200) ≈ 0.00083, so a step covers about 63 % of its distance in 1,200 samples.
        smoothingCoef = (float) (1.0 - std::exp (-1.0 / (0.025 * rate)));
        reset();
    }

    // Setting the counter to 0 makes the next HOA sample recompute every coefficient table, so the
    // tables are not cleared here.
    void reset()
    {
        for (auto& line : inputLines)
            line.clear();
        for (auto& line : fdnLines)
            line.clear();
        fdnDampState.fill (0.0f);
        directLowpass.fill (0.0f);
        wetShelfLow.fill (0.0f);
        wetShelfHigh.fill (0.0f);
        hoaDirectLowpass.fill (0.0f);
        hoaShelfLow.fill (0.0f);
        hoaShelfHigh.fill (0.0f);
        counter = 0;
        smoothed = SpatialRenderer::startValues();
    }

    void process (const float* inL, const float* inR, float* outL, float* outR, int n,
                  RenderParams params, float* directL = nullptr, float* directR = nullptr,
                  float* const* hoaOut = nullptr)
    {
        // Clamping works on the by-value copy, so the caller's params stay unchanged. Only these
        // eight fields are bounded, and the others pass through as given.
        auto clampField = [] (float& v, float lo, float hi) { v = v > hi ? hi : v < lo ? lo : v; };
        clampField (params.x, -1, 1);
        clampField (params.depth, 0, 1);
        clampField (params.width, 0, 1);
        clampField (params.wet, 0, 1);
        clampField (params.decay, 0.3f, 8);
        clampField (params.damping, 0, 1);
        clampField (params.size, 0.6f, 1.8f);
        clampField (params.gain, -24, 12);

        const bool hoa = hoaOut != nullptr;
        constexpr float pi = 3.1415927f;
        const float rate = (float) sampleRate;

        for (int i = 0; i < n; ++i)
        {
            auto& s = smoothed;
            for (int f = 0; f < RenderParams::numFields; ++f)
            {
                // Selected by index into renderParamFields: fields 12–17 and 23 jump to their
                // target on every sample, while every other field glides by smoothingCoef.
                const bool copied = (f >= 12 && f <= 17) || f == 23;
                float& v = s.*renderParamFields[f];
                if (copied)
                    v = params.*renderParamFields[f];
                else
                    v += (params.*renderParamFields[f] - v) * smoothingCoef;
            }

            // A non-finite input is written as 0, so it never enters the delay lines.
            float L = std::isfinite (inL[i]) ? inL[i] : 0.0f;
            float R = std::isfinite (inR[i]) ? inR[i] : 0.0f;
            inputLines[0].write (L);
            inputLines[1].write (R);

            // Source x maps into 0.08 W to 0.92 W, and depth maps Y from 2 to D − 4. At size 1, W
            // = 18 and D = 25, so x = 1 gives X = 16.56 and depth = 1 gives Y = 21.
            const float W = 18 * s.size, D = 25 * s.size;
            const float X = (0.5f + 0.42f * s.x) * W, Y = 2 + (D - 6) * s.depth;
            const float Mx = W / 2 + s.micX, My = 1 + s.micY;
            const float psi = s.micYaw * pi / 180, rho = s.roll * pi / 180;
            const float dz = s.height - s.micZ;

            bool refresh = false;
            if (hoa)
            {
                // Coefficients are refreshed every 16 samples, and the counter advances only in
                // HOA mode.
                refresh = counter % 16 == 0;
                ++counter;
                if (refresh)
                    for (int k = 0; k < 8; ++k)
                    {
                        // The eight directions sit at z = 0.875, 0.625, … −0.875, each turned by a
                        // fixed angle step and by −psi, so they rotate with the mic yaw.
                        const float z = 1 - (k + 0.5f) * 2 * 0.125f;
                        const float phi = k * 2.3999631f - psi;
                        const float r = std::sqrt (1 - z * z);
                        encodeDirection (std::cos (phi) * r, std::sin (phi) * r, z, fdnSH[k].data());
                    }
            }

            float direct[2] {}, early[2] {};
            float directHOA[16] {}, earlyHOA[16] {};
            // Because profile is smoothed, k steps through the listed values during a glide: 0→0,
            // 1→0.35, 2→0.65, 3→0.85, and 3.5 or more gives 0.5.
            const float k = s.profile < 0.5f ? 0 : s.profile < 1.5f ? 0.35f : s.profile < 2.5f ? 0.65f
                          : s.profile < 3.5f ? 0.85f : 0.5f;

            for (int e = 0; e < 2; ++e)
            {
                float Cx, Cy, Sx;
                // In HOA mode both pickups sit at the mic point and the source spreads ±0.9 ×
                // width along x. In stereo the pickups sit 1.1 either side of the mic along its
                // yaw, and the source is a single point.
                if (hoa)
                {
                    Cx = Mx;
                    Cy = My;
                    Sx = X + (e == 0 ? -0.9f : 0.9f) * s.width;
                }
                else
                {
                    const float o = e == 0 ? -1.1f : 1.1f;
                    Cx = Mx + o * std::cos (psi);
                    Cy = My + o * std::sin (psi);
                    Sx = X;
                }
                const float dx = Sx - Cx, dy = Y - Cy;
                const float h = std::hypot (dx, dy), d = std::hypot (h, dz);
                // The delay is in samples at 343 units per second. For example, d = 10 at 48 kHz
                // gives 1,399.4 samples.
                const float tau = rate * d / 343;
                const float Ld = inputLines[0].read (tau), Rd = inputLines[1].read (tau);
                const float mid = 0.5f * (Ld + Rd), side = 0.5f * (Ld - Rd) * s.width;
                const float sig = e == 0 ? mid + side : mid - side;
                // This is an equal-power pan scaled by √2. At x = 0 each side gets 1; at x = 1 the
                // left side gets 0 and the right gets 1.414.
                const float p = e == 0 ? std::sqrt (0.5f * (1 - s.x)) : std::sqrt (0.5f * (1 + s.x));

                const float azToMic = std::atan2 (Cx - Sx, Cy - Y);
                const float elToMic = std::atan2 (s.micZ - s.height, h);
                float faceAz = azToMic, faceEl = elToMic;
                // With autoaim on, the facing equals the direction to the mic, so da = de = 0 and
                // g = 1.
                if (! (s.autoaim > 0.5f))
                {
                    faceAz = s.yaw * pi / 180;
                    faceEl = s.pitch * pi / 180;
                }
                const float da = azToMic - faceAz, de = elToMic - faceEl;
                const float sv = std::sin (da) * std::cos (rho) + std::sin (de) * std::sin (rho);
                // Worked example with k = 0.35, da = 90°, de = 0 and rho = 0: sv = 1, so g = (1 −
                // 0.07) × (1 − 0.175) ≈ 0.767.
                const float g = (1 - 0.2f * k * sv * sv) * (1 - 0.5f * k * (1 - std::cos (da) * std::cos (de)));

                const bool directivityOn = s.directivity > 0.5f;
                const float dirGain = directivityOn ? g : 1;
                // This applies only with distance on and mode below 1.5. For example, d = 10 gives
                // 1/1.8 ≈ 0.556.
                const float distLaw = (s.distance > 0.5f && s.mode < 1.5f) ? 1 / (0.08f * d + 1) : 1;
                const float J = directivityOn ? 0.7f * g + 0.3f : 1;
                const float A = s.air > 0.5f ? std::exp (-0.025f * d) : 1;
                // Worked example at d = 10 with air on and J = 1: fc = 20000 × e^(−0.25) ≈ 15,576
                // Hz, which is below the 21,600 Hz cap at 48 kHz.
                const float fc = std::min ((float) (0.45 * sampleRate), 20000 * A * J);
                const float a = (float) (1 - std::exp (-2 * 3.141592653589793 * fc / sampleRate));
                const bool useFiltered = s.air > 0.5f || (directivityOn && k > 0);

                const float v = sig * p * 1.4142135f * distLaw * dirGain;
                // The lowpass state updates on every sample even while its output is not used, so
                // switching to the filtered path continues from the current state.
                directLowpass[e] += a * (v - directLowpass[e]);
                direct[e] = useFiltered ? directLowpass[e] : v;

                if (hoa)
                {
                    const float w = sig * distLaw * dirGain;
                    hoaDirectLowpass[e] += a * (w - hoaDirectLowpass[e]);
                    if (refresh)
                        encodeAzimuthElevation (std::atan2 (-dx, dy) - psi, std::atan2 (dz, h), directSH[e].data());
                    const float wp = useFiltered ? hoaDirectLowpass[e] : w;
                    for (int c = 0; c < 16; ++c)
                        directHOA[c] += 0.5f * wp * directSH[e][c];
                }

                // Images 0–1 mirror across x = 0 and x = W, images 2–3 across y = 0 and y = D, and
                // images 4–5 across both at once, with the lower gain.
                const float imageX[6] = { -Sx, 2 * W - Sx, Sx, Sx, -Sx, 2 * W - Sx };
                const float imageY[6] = { Y, Y, -Y, 2 * D - Y, -Y, 2 * D - Y };
                const float gamma[6] = { 0.62f, 0.62f, 0.62f, 0.62f, 0.35f, 0.35f };
                for (int j = 0; j < 6; ++j)
                {
                    const float dxj = imageX[j] - Cx, dyj = imageY[j] - Cy;
                    const float hj = std::hypot (dxj, dyj), r = std::hypot (hj, dz);
                    const float delay = (r / 343 + s.predelay * 0.001f) * rate;
                    const float Lj = inputLines[0].read (delay), Rj = inputLines[1].read (delay);
                    const float mj = 0.5f * (Lj + Rj);
                    if (! hoa)
                    {
                        // In stereo mode each pickup takes only the mid of each reflection. In HOA
                        // mode a width-scaled side is added, matching the direct path's split.
                        early[e] += mj * gamma[j] * g / (0.11f * r + 1);
                    }
                    else
                    {
                        const float vj = (mj + (e == 0 ? 0.5f : -0.5f) * s.width * (Lj - Rj)) * gamma[j] * g / (0.11f * r + 1);
                        early[e] += vj;
                        if (refresh)
                            encodeAzimuthElevation (std::atan2 (-dxj, dyj) - psi, std::atan2 (dz, hj), earlySH[e][j].data());
                        for (int c = 0; c < 16; ++c)
                            earlyHOA[c] += 0.5f * vj * earlySH[e][j][c];
                    }
                }
            }

            // The damping corner falls from 18,000 Hz at damping 0 to 800 Hz at damping 1.
            const float corner = 18000 * std::pow (0.0444444f, s.damping);
            const float ad = (float) (1 - std::exp (-2 * 3.141592653589793 * corner / sampleRate));
            float y[8];
            float S = 0;
            for (int q = 0; q < 8; ++q)
            {
                const float out = fdnLines[q].read (s.size * times[q] * rate);
                fdnDampState[q] += ad * (out - fdnDampState[q]);
                // Values below 1e-20 are set to zero, which keeps the decaying loop out of
                // denormal range.
                if (std::abs (fdnDampState[q]) < 1e-20f)
                    fdnDampState[q] = 0;
                y[q] = fdnDampState[q];
                S += y[q];
            }
            // 0.25 × S is twice the mean of the eight outputs. Subtracting it gives the reflection
            // matrix I − (2/8)·11ᵀ, which mixes every line into every other line.
            const float m = 0.25f * S;
            const float in = 0.18f * (early[0] + early[1]);
            for (int q = 0; q < 8; ++q)
                fdnLines[q].write (std::pow (10.0f, -3 * times[q] * s.size / s.decay) * (y[q] - m) + in);
            // The two late taps use orthogonal ± patterns over the eight outputs.
            const float lateA = 0.25f * (y[0] + y[1] - y[2] - y[3] + y[4] + y[5] - y[6] - y[7]);
            const float lateB = 0.25f * (y[0] - y[1] + y[2] - y[3] + y[4] - y[5] + y[6] - y[7]);

            const float gainLin = std::pow (10.0f, s.gain / 20);
            if (directL != nullptr)
                directL[i] = gainLin * direct[0];
            if (directR != nullptr)
                directR[i] = gainLin * direct[1];

            // Mode 0 gives a wet factor of 1, mode 1 gives 0.75 and higher modes give 0.5. The
            // combined wet is capped at 1 before scaling.
            const float factor = s.mode < 0.5f ? 1 : s.mode < 1.5f ? 0.75f : 0.5f;
            const float u = factor * std::clamp (s.wet + s.globalWet, 0.0f, 1.0f);
            const float a250 = (float) (1 - std::exp (-2 * 3.141592653589793 * 250 / sampleRate));
            const float a4k = (float) (1 - std::exp (-2 * 3.141592653589793 * 4000 / sampleRate));
            // Each shelf gain is stored minus one, so 0 dB gives 0 and eq returns w unchanged.
            // Otherwise a 250 Hz lowpass adds the low shelf, and the residue above a 4 kHz lowpass
            // adds the high shelf.
            const float gLow = std::pow (10.0f, s.wetLow / 20) - 1, gHigh = std::pow (10.0f, s.wetHigh / 20) - 1;
            auto eqOf = [&] (float w, float& lo, float& hi)
            {
                lo += a250 * (w - lo);
                hi += a4k * (w - hi);
                float eq = (w - hi) * gHigh + lo * gLow + w;
                return s.invertWet > 0.5f ? -eq : eq;
            };
            // The taps are crossed: the left channel takes lateB and the right channel takes
            // lateA.
            const float eq0 = eqOf (0.65f * early[0] + lateB, wetShelfLow[0], wetShelfHigh[0]);
            const float eq1 = eqOf (0.65f * early[1] + lateA, wetShelfLow[1], wetShelfHigh[1]);
            // The gain scales both dry and wet. The separate direct outputs above carry the gain
            // but are not wet-mixed.
            outL[i] = ((1 - u) * direct[0] + u * eq0) * gainLin;
            outR[i] = ((1 - u) * direct[1] + u * eq1) * gainLin;

            if (hoa)
                for (int c = 0; c < 16; ++c)
                {
                    float late = 0;
                    for (int q = 0; q < 8; ++q)
                        late += 0.125f * y[q] * fdnSH[q][c];
                    const float eq = eqOf (0.65f * earlyHOA[c] + late, hoaShelfLow[c], hoaShelfHigh[c]);
                    hoaOut[c][i] = ((1 - u) * directHOA[c] + u * eq) * gainLin;
                }
        }
    }

private:
    // Base line times in seconds, scaled by size on every read.
    static constexpr float times[8] = { 0.0297f, 0.0371f, 0.0411f, 0.0437f, 0.0531f, 0.0593f, 0.0677f, 0.0739f };
    double sampleRate = 48000;
    float smoothingCoef = 0;
    RenderParams smoothed = SpatialRenderer::startValues();
    std::array<DelayLine, 2> inputLines;
    std::array<DelayLine, 8> fdnLines;
    std::array<float, 8> fdnDampState {};
    std::array<float, 2> directLowpass {}, wetShelfLow {}, wetShelfHigh {}, hoaDirectLowpass {};
    std::array<float, 16> hoaShelfLow {}, hoaShelfHigh {};
    std::array<std::array<float, 16>, 2> directSH {};
    std::array<std::array<std::array<float, 16>, 6>, 2> earlySH {};
    std::array<std::array<float, 16>, 8> fdnSH {};
    unsigned counter = 0;
};

} // namespace velmora::testing
