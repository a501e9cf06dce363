/*
 * Renders a stereo input into a simulated rectangular room, one sample at a time. Each sample
 * writes the input into the left and right input delay lines, reads for each of two paths a direct
 * point and its wall mirrors, feeds the reflections into an eight-line feedback network, and mixes
 * direct, early and late sound through a wet shelving EQ into stereo, plus third-order ambisonic
 * channels when hoaOut is given. Block parameters are sanitised, then copied or glided towards
 * sample by sample; each field that moves marks the groups it feeds, and only those derived values
 * are rebuilt, at most once per sample. prepare sizes the lines and forms the rate-dependent
 * coefficients and must run before process renders anything.
 */
#include "SpatialRenderer.h"

#include "RoomModel.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace velmora
{

namespace
{
// Bit flags, so one field can mark several recomputations; render ORs them into a dirty mask and
// clears it once acted on.
enum Group : unsigned
{
    geometryGroup = 1,
    fdnGroup = 2,
    outputGroup = 4,
    // Only marks the network's directions stale; they are rebuilt at the next HOA refresh, not at
    // once.
    micYawGroup = 8
};

// What each field of the block (in block order) feeds.
constexpr unsigned fieldGroups[RenderParams::numFields] = {
    geometryGroup,                 // x
    geometryGroup,                 // depth
    geometryGroup,                 // width
    outputGroup,                   // wet
    fdnGroup,                      // decay
    fdnGroup,                      // damping
    geometryGroup | fdnGroup,      // size
    outputGroup,                   // gain
    geometryGroup,                 // height
    geometryGroup,                 // yaw
    geometryGroup,                 // pitch
    geometryGroup,                 // roll
    geometryGroup,                 // profile
    geometryGroup,                 // autoaim
    geometryGroup,                 // air
    geometryGroup,                 // distance
    geometryGroup,                 // directivity
    outputGroup,                   // invertWet
    geometryGroup,                 // micX
    geometryGroup,                 // micY
    geometryGroup,                 // micZ
    geometryGroup,                 // predelay
    outputGroup,                   // globalWet
    geometryGroup | outputGroup,   // mode
    outputGroup,                   // wetLow
    outputGroup,                   // wetHigh
    geometryGroup | micYawGroup,   // micYaw
};

// Switches and selectors take the block's value on every sample; the rest glide.
constexpr bool fieldIsCopied[RenderParams::numFields] = {
    false, false, false, false, false, false, false, false, false, false, false, false,
    true, true, true, true, true, true,
    false, false, false, false, false,
    true,
    false, false, false
};

// The first eight block fields, x through gain, get hard ranges equal to their table rows; the
// rest are only made finite. The decay floor of 0.3 keeps the division in fdnLineGain away from
// zero.
constexpr int numClampedFields = 8;
constexpr float clampRanges[numClampedFields][2] = {
    { -1.0f, 1.0f }, { 0.0f, 1.0f }, { 0.0f, 1.0f }, { 0.0f, 1.0f },
    { 0.3f, 8.0f },  { 0.0f, 1.0f }, { 0.6f, 1.8f }, { -24.0f, 12.0f }
};

// A wall reflection as a mirror of the source. Example: the right wall has X = -Sx + 2W, the
// mirror of Sx about the wall at x = W; with W = 18 and Sx = 5, X = 31. Corner images, reflected
// twice, weigh 0.35 against 0.62.
struct Image
{
    float xSign, xWalls, ySign, yWalls, weight; // X = xSign * Sx + xWalls * W, likewise Y
};

// Image j becomes point base + 1 + j in updateGeometry and earlySH[e][j] in updatePathDirections,
// so this order fixes both.
constexpr Image images[SpatialRenderer::numImages] = {
    { -1.0f, 0.0f, 1.0f, 0.0f, 0.62f },  // left wall
    { -1.0f, 2.0f, 1.0f, 0.0f, 0.62f },  // right wall
    { 1.0f, 0.0f, -1.0f, 0.0f, 0.62f },  // front wall
    { 1.0f, 0.0f, -1.0f, 2.0f, 0.62f },  // back wall
    { -1.0f, 0.0f, -1.0f, 0.0f, 0.35f }, // left and front walls
    { -1.0f, 2.0f, -1.0f, 2.0f, 0.35f }, // right and back walls
};

// Sine and cosine of atan2 (y, x) without the arctangent; the degenerate origin
// takes the library's angle so signed zeros behave alike.
inline void sineCosineOfDirection (float y, float x, float length, float& sine, float& cosine) noexcept
{
    // The division form needs a finite, positive length; a zero length (no offset at all) or an
    // infinite one goes through atan2, which for (+0, +0) gives sine 0 and cosine 1.
    if (length > 0.0f && length < std::numeric_limits<float>::infinity())
    {
        sine = y / length;
        cosine = x / length;
    }
    else
    {
        const float angle = std::atan2 (y, x);
        sine = std::sin (angle);
        cosine = std::cos (angle);
    }
}

// Keeps a NaN or infinity from the host out of the input lines, from where it would reach the
// feedback network and keep circulating.
inline float finiteOrZero (float x) noexcept { return std::isfinite (x) ? x : 0.0f; }

// One step of the 25 ms glide. The settled test uses the very same step.
inline float glideStep (float value, float target, float coef) noexcept
{
    // Each step closes the fraction coef of the gap; at 48 kHz coef = 1 - e^(-1/1200) ≈ 0.00083.
    // Once the gap is so small that the sum rounds back to value, the field counts as settled.
    return value + (target - value) * coef;
}

// Wet shelving equaliser: one-pole low and high bands around the wet value.
inline float shelve (float w, float& low, float& high, float lowCoef, float highCoef,
                     float gainLow, float gainHigh) noexcept
{
    // Both states are low-pass filters, so w - high is the part of w above the high corner.
    low += lowCoef * (w - low);
    high += highCoef * (w - high);
    // The gains are linear gain minus one (see updateOutputMix), so at 0 dB both terms vanish and
    // w passes unchanged; +6 dB on the low shelf gives gainLow ≈ 0.995, nearly doubling the band
    // below the low corner.
    return (w - high) * gainHigh + low * gainLow + w;
}
} // namespace

// Skips sin and cos when the angle repeats, which is the case whenever the angle is not gliding.
void SpatialRenderer::CachedAngle::set (float a) noexcept
{
    if (a == angle)
        return;
    angle = a;
    sine = std::sin (a);
    cosine = std::cos (a);
}

// Copies the room's base delays into the per-instance array that updateFdn reads.
SpatialRenderer::SpatialRenderer()
    : fdnDelayTimes (room::fdnDelayTimes)
{
}

SpatialRenderer::~SpatialRenderer() = default;

// Where the glide starts after reset and what sanitise puts in place of non-finite values. It
// departs from the table defaults only in x (0 against -0.65) and depth (0.45 against 0.22), so
// after reset these two glide from here towards the block's values.
RenderParams SpatialRenderer::startValues() noexcept
{
    RenderParams p;
    p.x = 0.0f;
    p.depth = 0.45f;
    p.width = 0.65f;
    p.wet = 0.35f;
    p.decay = 2.2f;
    p.damping = 0.55f;
    p.size = 1.0f;
    p.gain = 0.0f;
    p.height = 1.2f;
    p.yaw = 0.0f;
    p.pitch = 0.0f;
    p.roll = 0.0f;
    p.profile = 0.0f;
    p.autoaim = 1.0f;
    p.air = 1.0f;
    p.distance = 1.0f;
    p.directivity = 1.0f;
    p.invertWet = 0.0f;
    p.micX = 0.0f;
    p.micY = 0.0f;
    p.micZ = 1.5f;
    p.predelay = 0.0f;
    p.globalWet = 0.0f;
    p.mode = 0.0f;
    p.wetLow = 0.0f;
    p.wetHigh = 0.0f;
    p.micYaw = 0.0f;
    return p;
}

// Must precede process: it sizes the lines and forms each rate-dependent coefficient, then reset
// clears all state and invalidates derived values so they are rebuilt at the new rate.
void SpatialRenderer::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;

    // Delays longer than a line are clamped to it in updateGeometry; at 48 kHz each input line
    // holds 72008 samples.
    for (auto& line : inputLines)
        line.assign ((std::size_t) (1.5 * sampleRate) + 8);
    // The longest base delay, 0.0739 s, at the largest size 1.8 needs 0.133 s, about 6385 samples
    // at 48 kHz, well inside 0.3 s.
    for (auto& line : fdnLines)
        line.assign ((std::size_t) (0.3 * sampleRate) + 8);

    smoothingCoef = room::smoothingCoefficient (0.025, sampleRate);
    rateAsFloat = (float) sampleRate;
    // Keeps the direct low-pass corner below Nyquist: at 44.1 kHz the 20 kHz ceiling becomes 19845
    // Hz.
    directCornerLimit = (float) (0.45 * sampleRate);
    // Corners of the wet shelving EQ: 250 Hz for the low shelf, 4 kHz for the high.
    shelfLowCoef = room::onePoleCoefficient (250.0, sampleRate);
    shelfHighCoef = room::onePoleCoefficient (4000.0, sampleRate);

    reset();
}

// Silences every filter and line, restarts the glide from startValues and marks all derived values
// for rebuilding on the next sample; the counter at 0 makes that sample refresh the HOA
// directions.
void SpatialRenderer::reset() noexcept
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
    std::fill (std::begin (hoaShelfLow), std::end (hoaShelfLow), 0.0f);
    std::fill (std::begin (hoaShelfHigh), std::end (hoaShelfHigh), 0.0f);
    hoaRefreshCounter = 0;
    smoothed = startValues();

    invalidateDerived();
}

void SpatialRenderer::invalidateDerived() noexcept
{
    geometryValid = false;
    fdnValid = false;
    outputValid = false;
    pathDirectionsStale = true;
    fdnDirectionsStale = true;
}

// Edits the caller's block in place, so the caller sees the corrected values even when process
// renders nothing.
void SpatialRenderer::sanitise (RenderParams& params) noexcept
{
    static const RenderParams start = startValues();

    // NaN slips through both min/max clamps, so non-finite values go first.
    for (auto field : renderParamFields)
        if (! std::isfinite (params.*field))
            params.*field = start.*field;

    // Relies on the first eight block fields being x through gain in that order, matching the rows
    // of clampRanges.
    for (int f = 0; f < numClampedFields; ++f)
    {
        float& value = params.*renderParamFields[f];
        if (value > clampRanges[f][1])
            value = clampRanges[f][1];
        else if (value < clampRanges[f][0])
            value = clampRanges[f][0];
    }
}

// Places the source, its mirrors and the capsules in a room with walls at x = 0 and W, y = 0 and
// L, then derives each point's delay tap, each path's direct gains and low-pass corner, and each
// reflection's weight. In HOA mode one microphone hears two sub-sources spread by width; otherwise
// one source is heard by two capsules 1.1 m either side of the microphone along its yaw.
void SpatialRenderer::updateGeometry (bool hoa) noexcept
{
    const RenderParams& s = smoothed;

    const float roomWidth = room::baseWidth * s.size;
    const float roomLength = room::baseLength * s.size;
    // x from -1 to 1 spans 8% to 92% of the width; x = 0.5 at size 1 gives (0.5 + 0.21) × 18 =
    // 12.78 m.
    const float sourceX = (0.5f + 0.42f * s.x) * roomWidth;
    // Depth 0 puts the source 2 m from the front wall, depth 1 at L - 4: 21 m at size 1.
    const float sourceY = 2.0f + (roomLength - 6.0f) * s.depth;
    const float micX = roomWidth / 2.0f + s.micX;
    const float micY = 1.0f + s.micY;
    // One height difference serves every point, since the walls are vertical and the mirrors keep
    // the source's height.
    const float dz = s.height - s.micZ;
    const float predelaySeconds = s.predelay * 0.001f;

    micYawAngle.set (room::degreesToRadians (s.micYaw));
    rollAngle.set (room::degreesToRadians (s.roll));

    // Where each point and the capsule hearing it lie.
    alignas (16) float pointX[numPoints], pointY[numPoints], capsuleX[numPoints], capsuleY[numPoints];
    alignas (16) float predelay[numPoints];
    alignas (16) std::int32_t isImage[numPoints];

    for (int e = 0; e < numPaths; ++e)
    {
        const float side = e == 0 ? -1.0f : 1.0f;
        float cx = micX, cy = micY, sx = sourceX;
        if (hoa)
        {
            sx = sourceX + side * room::subSourceOffset * s.width;
        }
        else
        {
            const float offset = side * room::capsuleOffset;
            cx = micX + offset * micYawAngle.cosine;
            cy = micY + offset * micYawAngle.sine;
        }

        // Each path owns pointsPerPath consecutive points: 0 is the direct source, 1 to numImages
        // the mirrors, and any point past them keeps the source position with no predelay.
        const int base = e * pointsPerPath;
        for (int q = 0; q < pointsPerPath; ++q)
        {
            capsuleX[base + q] = cx;
            capsuleY[base + q] = cy;
            pointX[base + q] = sx;
            pointY[base + q] = sourceY;
            predelay[base + q] = 0.0f;
            isImage[base + q] = q >= 1 && q <= numImages ? 1 : 0;
        }
        for (int j = 0; j < numImages; ++j)
        {
            const Image& image = images[j];
            pointX[base + 1 + j] = image.xSign * sx + image.xWalls * roomWidth;
            pointY[base + 1 + j] = image.ySign * sourceY + image.yWalls * roomLength;
            // Only reflections carry the predelay; the direct sound arrives after distance / c
            // alone.
            predelay[base + 1 + j] = predelaySeconds;
        }
    }

    // Distances, delays and taps of all points together.
    alignas (16) float distance[numPoints];
    // Two below the line length, so tapBack, which rounds up by one, stays inside the line.
    const float maxDelay = (float) (inputLines[0].size() - 2);
    const double dz2 = (double) dz * (double) dz;
    for (int p = 0; p < numPoints; ++p)
    {
        const float dx = pointX[p] - capsuleX[p];
        const float dy = pointY[p] - capsuleY[p];
        // hypot (dx, dy), then hypot (h, dz): through double, as accurate as the
        // library's and without its calls, so the loop vectorises.
        const auto h = (float) std::sqrt ((double) dx * (double) dx + (double) dy * (double) dy);
        const auto d = (float) std::sqrt ((double) h * (double) h + dz2);
        pointDx[p] = dx;
        pointDy[p] = dy;
        pointH[p] = h;
        distance[p] = d;

        // Both forms are evaluated and one picked, so the loop stays branch-free.
        const float imageDelay = (d / room::speedOfSound + predelay[p]) * rateAsFloat;
        const float directDelay = rateAsFloat * d / room::speedOfSound;
        float delay = isImage[p] != 0 ? imageDelay : directDelay;
        delay = delay > maxDelay ? maxDelay : delay;
        delay = delay >= 1.0f ? delay : 1.0f; // NaN too

        // As DelayLine::makeTap: the delay is at least 1, so truncation is floor.
        const auto whole = (std::int32_t) delay;
        const float part = delay - (float) whole;
        const float newer = 1.0f - part;
        const bool between = part > 0.0f;
        tapBack[p] = whole + (std::int32_t) between;
        tapFraction[p] = between ? newer : 0.0f;
    }

    const float k = room::radiationFactor (s.profile);
    const bool autoaim = s.autoaim > 0.5f;
    const bool directivityOn = s.directivity > 0.5f;
    const bool airOn = s.air > 0.5f;
    // Pop mode (2) turns the distance law off whatever the distance switch says.
    const bool distanceOn = s.distance > 0.5f && s.mode < 1.5f;

    // With autoaim the source faces its listener, so g stays 1 and yaw and pitch are not read.
    if (! autoaim)
    {
        yawAngle.set (room::degreesToRadians (s.yaw));
        pitchAngle.set (room::degreesToRadians (s.pitch));
    }

    alignas (16) float imageGain[numPoints];
    for (int e = 0; e < numPaths; ++e)
    {
        const int base = e * pointsPerPath;
        // Only the direct point sets the path's gains; its reflections reuse its g.
        const float dx = pointDx[base], dy = pointDy[base], h = pointH[base], d = distance[base];

        float g = 1.0f;
        if (! autoaim)
        {
            // Angles from the source towards the capsule, relative to where it faces.
            float sinAz, cosAz, sinEl, cosEl;
            // Azimuth of the capsule from the source, measured from the y axis: sine from -dx,
            // cosine from -dy.
            sineCosineOfDirection (-dx, -dy, h, sinAz, cosAz);
            sineCosineOfDirection (-dz, h, d, sinEl, cosEl);
            // Source-relative angles by the subtraction identities sin(a - b) and cos(a - b).
            const float sinDa = sinAz * yawAngle.cosine - cosAz * yawAngle.sine;
            const float cosDa = cosAz * yawAngle.cosine + sinAz * yawAngle.sine;
            const float sinDe = sinEl * pitchAngle.cosine - cosEl * pitchAngle.sine;
            const float cosDe = cosEl * pitchAngle.cosine + sinEl * pitchAngle.sine;
            g = room::directivityGain (k, sinDa, cosDa, sinDe, cosDe, rollAngle.sine, rollAngle.cosine);
        }

        const float side = e == 0 ? -1.0f : 1.0f;
        const float dirGain = directivityOn ? g : 1.0f;
        const float distLaw = distanceOn ? room::directDistanceLaw (d) : 1.0f;
        // Constant-power pan: x = 0 gives sqrt(0.5) per path, 1 after the 1.4142 below; x = -1
        // gives 1.414 on path 0 and 0 on path 1.
        const float pan = std::sqrt (0.5f * (1.0f + side * s.x));

        PathGains& gains = pathGains[(size_t) e];
        gains.stereoGain = pan * 1.4142135f * distLaw * dirGain;
        // In HOA mode the direction itself places the path, so it takes no pan.
        gains.hoaGain = distLaw * dirGain;

        const float j = directivityOn ? 0.7f * g + 0.3f : 1.0f;
        const float a = airOn ? room::airAbsorption (d) : 1.0f;
        // Example: air on at 10 m gives a = e^-0.25 ≈ 0.78; with g = 1 and directivity on, j = 1
        // and the corner is about 15576 Hz.
        const float corner = std::min (directCornerLimit, 20000.0f * a * j);
        gains.lowpassCoef = room::onePoleCoefficient ((double) corner, sampleRate);
        // When neither air nor a directional profile shapes the sound, render bypasses the
        // low-pass, though its state still runs.
        gains.filtered = airOn || (directivityOn && k > 0.0f);

        // Reflections carry the raw directivity whatever the switch, not the direct sound's laws.
        imageGain[base] = 0.0f;
        // The loop below overwrites the image points, so only points that are not images stay at
        // 0.
        imageGain[base + pointsPerPath - 1] = 0.0f;
        for (int i = 0; i < numImages; ++i)
            imageGain[base + 1 + i] = images[i].weight * g;
    }

    // The reflection distance law applies whatever the distance switch: at 20 m and g = 1, weight
    // = 0.62 / 3.2 ≈ 0.19.
    for (int p = 0; p < numPoints; ++p)
        pointWeight[p] = imageGain[p] / (0.11f * distance[p] + 1.0f);

    geometryValid = true;
    // Remembers the mode, so switching between stereo and HOA rebuilds the geometry.
    geometryIsHoa = hoa;
    // Directions follow the geometry, but are rebuilt only at the next HOA refresh.
    pathDirectionsStale = true;
}

// Encodes the direction of each path's direct point and images into the spherical-harmonic gains
// that the HOA mix reads, in the microphone's frame.
void SpatialRenderer::updatePathDirections() noexcept
{
    const float dz = smoothed.height - smoothed.micZ;
    const float cosYaw = micYawAngle.cosine;
    const float sinYaw = micYawAngle.sine;
    const float yaw = micYawAngle.angle;

    for (int e = 0; e < numPaths; ++e)
    {
        for (int q = 0; q <= numImages; ++q)
        {
            const int p = e * pointsPerPath + q;
            const float dx = pointDx[p], dy = pointDy[p];
            float* gains = q == 0 ? directSH[e] : earlySH[e][q - 1];

            // As seen from the microphone: front is its look direction, left its left.
            if (pointH[p] > 0.0f)
                encodeDirection (dy * cosYaw - dx * sinYaw, -dx * cosYaw - dy * sinYaw, dz, gains);
            else
                encodeAzimuthElevation (std::atan2 (-dx, dy) - yaw, std::atan2 (dz, pointH[p]), gains);
        }
    }

    pathDirectionsStale = false;
}

void SpatialRenderer::updateFdnDirections() noexcept
{
    const float yaw = room::degreesToRadians (smoothed.micYaw);
    for (int k = 0; k < numFdnLines; ++k)
    {
        // Golden-angle spiral fixed in the room, expressed in the microphone's frame.
        const float z = 1.0f - ((float) k + 0.5f) * 2.0f * 0.125f;
        const float phi = (float) k * 2.3999631f - yaw;
        const float r = std::sqrt (1.0f - z * z);
        encodeDirection (std::cos (phi) * r, std::sin (phi) * r, z, fdnSH[k]);
    }
    fdnDirectionsStale = false;
}

// Rebuilds the damping coefficient and, per line, the fractional tap (delay time scaled by size,
// in samples) and the loop gain.
void SpatialRenderer::updateFdn() noexcept
{
    const float size = smoothed.size;
    const float decay = smoothed.decay;

    // Example: damping 0.55 gives 18000 × 0.0444^0.55 ≈ 3245 Hz.
    fdnDampCoef = room::onePoleCoefficient ((double) room::dampingCorner (smoothed.damping), sampleRate);
    for (int k = 0; k < numFdnLines; ++k)
    {
        const float delayTime = fdnDelayTimes[(size_t) k];
        fdnTaps[(size_t) k] = fdnLines[(size_t) k].makeTap (size * delayTime * rateAsFloat);
        fdnGains[(size_t) k] = room::fdnLineGain (delayTime, size, decay);
    }
    fdnValid = true;
}

void SpatialRenderer::updateOutputMix() noexcept
{
    const RenderParams& s = smoothed;
    outputGain = room::decibelsToGain (s.gain);
    // Example: wet 0.35, offset 0.3, Scoring mode gives 0.75 × 0.65 ≈ 0.49; the clamp keeps the
    // offset from pushing the sum outside 0 to 1.
    wetMix = room::mixModeFactor (s.mode) * std::clamp (s.wet + s.globalWet, 0.0f, 1.0f);
    // Stored as gain minus one, the form shelve expects; 0 dB gives 0.
    shelfGainLow = room::decibelsToGain (s.wetLow) - 1.0f;
    shelfGainHigh = room::decibelsToGain (s.wetHigh) - 1.0f;
    invertWet = s.invertWet > 0.5f;
    outputValid = true;
}

// The HOA choice picks a template instantiation, so the stereo path compiles without the ambisonic
// work.
void SpatialRenderer::process (const float* inL, const float* inR, float* outL, float* outR, int n,
                               RenderParams& params, float* directL, float* directR,
                               float* const* hoaOut) noexcept
{
    sanitise (params);

    // Not prepared yet: nothing to read from.
    if (n < 1 || inputLines[0].size() < 2 || fdnLines[0].size() < 2)
        return;

    if (hoaOut != nullptr)
        render<true> (inL, inR, outL, outR, n, params, directL, directR, hoaOut);
    else
        render<false> (inL, inR, outL, outR, n, params, directL, directR, hoaOut);
}

template <bool hoa>
void SpatialRenderer::render (const float* inL, const float* inR, float* outL, float* outR, int n,
                              const RenderParams& params, float* directL, float* directR,
                              float* const* hoaOut) noexcept
{
    unsigned dirty = 0;
    // Also rebuilt when the mode differs from the one the geometry was built for.
    if (! geometryValid || geometryIsHoa != hoa)
        dirty |= geometryGroup;
    if (! fdnValid)
        dirty |= fdnGroup;
    if (! outputValid)
        dirty |= outputGroup;

    // Copied fields are constant through the call. A glided field that already
    // sits where its next step leaves it stays there until the target moves.
    int moving[RenderParams::numFields];
    int numMoving = 0;
    // Copied fields jump and mark their groups once per call; glided fields already settled stay
    // out of the per-sample loop, so a steady block skips the glide entirely.
    for (int f = 0; f < RenderParams::numFields; ++f)
    {
        float& value = smoothed.*renderParamFields[f];
        const float target = params.*renderParamFields[f];
        if (fieldIsCopied[f])
        {
            if (value != target)
            {
                value = target;
                dirty |= fieldGroups[f];
            }
        }
        else if (glideStep (value, target, smoothingCoef) != value)
        {
            moving[numMoving++] = f;
        }
    }

    const float* const lineL = inputLines[0].data();
    const float* const lineR = inputLines[1].data();
    const std::size_t inputLength = inputLines[0].size();
    const std::size_t fdnLength = fdnLines[0].size();

    const auto inputSize = (std::int64_t) inputLength;

    // Both input lines share length and write index; a point's tap serves both.
    auto readInput = [&] (int point, float& left, float& right)
    {
        // Both lines share the write index, so one index serves both; a single wrap suffices
        // because tapBack stays below the line length.
        std::int64_t index = (std::int64_t) inputLines[0].getWriteIndex() - tapBack[point];
        if (index < 0)
            index += inputSize;
        const std::int64_t next = index + 1 == inputSize ? 0 : index + 1;
        const float fraction = tapFraction[point];
        const float older = 1.0f - fraction;
        left = older * lineL[index] + fraction * lineL[next];
        right = older * lineR[index] + fraction * lineR[next];
    };

    for (int i = 0; i < n; ++i)
    {
        for (int m = 0; m < numMoving; ++m)
        {
            const int f = moving[m];
            float& value = smoothed.*renderParamFields[f];
            const float before = value;
            value = glideStep (value, params.*renderParamFields[f], smoothingCoef);
            // A field marks its groups only on samples where its value actually moves, so one that
            // settles mid-block stops causing rebuilds.
            if (value != before)
                dirty |= fieldGroups[f];
        }

        // Each group is rebuilt at most once per sample, however many of its fields moved.
        if (dirty != 0)
        {
            if (dirty & geometryGroup)
                updateGeometry (hoa);
            if (dirty & fdnGroup)
                updateFdn();
            if (dirty & outputGroup)
                updateOutputMix();
            // micYaw also marks geometry; the network's directions wait for the next HOA refresh.
            if (dirty & micYawGroup)
                fdnDirectionsStale = true;
            dirty = 0;
        }

        inputLines[0].write (finiteOrZero (inL[i]));
        inputLines[1].write (finiteOrZero (inR[i]));

        // Zeroed each sample; only the HOA branch adds to them.
        alignas (16) float directHOA[kHoaChannels] {};
        alignas (16) float earlyHOA[kHoaChannels] {};

        if constexpr (hoa)
        {
            const bool refresh = hoaRefreshCounter == 0;
            // Refreshes on the first of every 16 samples: the mask wraps the counter from 15 back
            // to 0.
            hoaRefreshCounter = (hoaRefreshCounter + 1) & 15u;
            if (refresh)
            {
                if (fdnDirectionsStale)
                    updateFdnDirections();
                if (pathDirectionsStale)
                    updatePathDirections();
            }
        }

        const float width = smoothed.width;
        float direct[numPaths];
        float early[numPaths];

        for (int e = 0; e < numPaths; ++e)
        {
            const PathGains& path = pathGains[(size_t) e];
            const int base = e * pointsPerPath;

            float left, right;
            readInput (base, left, right);
            const float mid = 0.5f * (left + right);
            const float side = 0.5f * (left - right) * width;
            // Width scales the side signal: width 1 gives path 0 the left input and path 1 the
            // right, width 0 gives both the mono mid.
            const float signal = e == 0 ? mid + side : mid - side;

            const float v = signal * path.stereoGain;
            // The state advances on each sample whether or not filtered selects it.
            directLowpass[(size_t) e] += path.lowpassCoef * (v - directLowpass[(size_t) e]);
            direct[e] = path.filtered ? directLowpass[(size_t) e] : v;

            float earlySum = 0.0f;

            if constexpr (hoa)
            {
                const float w = signal * path.hoaGain;
                float& state = hoaDirectLowpass[(size_t) e];
                state += path.lowpassCoef * (w - state);
                // Halved, since both paths add into the same channels.
                const float placed = 0.5f * (path.filtered ? state : w);
                for (int c = 0; c < kHoaChannels; ++c)
                    directHOA[c] += placed * directSH[e][c];

                const float sideSign = e == 0 ? 0.5f : -0.5f;
                for (int j = 0; j < numImages; ++j)
                {
                    readInput (base + 1 + j, left, right);
                    // The same width-weighted mix as signal above, scaled by the image's weight.
                    const float reflected = (0.5f * (left + right) + sideSign * width * (left - right))
                                            * pointWeight[base + 1 + j];
                    earlySum += reflected;
                    const float placedImage = 0.5f * reflected;
                    for (int c = 0; c < kHoaChannels; ++c)
                        earlyHOA[c] += placedImage * earlySH[e][j][c];
                }
            }
            else
            {
                for (int j = 0; j < numImages; ++j)
                {
                    readInput (base + 1 + j, left, right);
                    // Stereo mode sums only the mono mid of each reflection.
                    earlySum += 0.5f * (left + right) * pointWeight[base + 1 + j];
                }
            }

            early[e] = earlySum;
        }

        // Late reverberation: read before write, so a delay of d is d periods.
        float y[numFdnLines];
        float sum = 0.0f;
        const auto fdnWrite = (std::size_t) fdnLines[0].getWriteIndex();
        for (int k = 0; k < numFdnLines; ++k)
        {
            const DelayTap tap = fdnTaps[(size_t) k];
            // Wraps the read position by hand, which holds for tap.back up to fdnLength.
            const std::size_t index = fdnWrite >= tap.back ? fdnWrite - tap.back : fdnWrite + fdnLength - tap.back;
            const std::size_t next = index + 1 == fdnLength ? 0 : index + 1;
            const float* line = fdnLines[(size_t) k].data();
            const float out = (1.0f - tap.fraction) * line[index] + tap.fraction * line[next];

            float& state = fdnDampState[(size_t) k];
            state += fdnDampCoef * (out - state);
            // Flushes tiny values to zero so a fading tail does not linger in denormals, which are
            // slow on many processors.
            if (std::abs (state) < 1e-20f)
                state = 0.0f;
            y[k] = state;
            sum += state;
        }

        // Householder feedback I - 1/4 11^T; only the reflections feed the network.
        const float householder = 0.25f * sum;
        // Every line gets the same feed, 0.18 times both paths' reflections.
        const float feed = 0.18f * (early[0] + early[1]);
        for (int k = 0; k < numFdnLines; ++k)
            fdnLines[(size_t) k].write (fdnGains[(size_t) k] * (y[k] - householder) + feed);

        // Two orthogonal sign patterns give decorrelated late outputs; lateB goes to the left and
        // lateA to the right.
        const float lateA = 0.25f * (y[0] + y[1] - y[2] - y[3] + y[4] + y[5] - y[6] - y[7]);
        const float lateB = 0.25f * (y[0] - y[1] + y[2] - y[3] + y[4] - y[5] + y[6] - y[7]);

        // The direct outputs are optional and take the output gain but no dry/wet mix.
        if (directL != nullptr)
            directL[i] = outputGain * direct[0];
        if (directR != nullptr)
            directR[i] = outputGain * direct[1];

        const float dryMix = 1.0f - wetMix;
        const float wetSign = invertWet ? -1.0f : 1.0f;

        // The wet signal is 0.65 of the early sound plus the late sound, shelved and then flipped
        // if invertWet is on.
        const float wetLeft = wetSign * shelve (0.65f * early[0] + lateB, wetShelfLow[0], wetShelfHigh[0],
                                                shelfLowCoef, shelfHighCoef, shelfGainLow, shelfGainHigh);
        const float wetRight = wetSign * shelve (0.65f * early[1] + lateA, wetShelfLow[1], wetShelfHigh[1],
                                                 shelfLowCoef, shelfHighCoef, shelfGainLow, shelfGainHigh);
        // Example: wetMix 0.35 keeps 0.65 of the direct sound.
        outL[i] = (dryMix * direct[0] + wetMix * wetLeft) * outputGain;
        outR[i] = (dryMix * direct[1] + wetMix * wetRight) * outputGain;

        if constexpr (hoa)
        {
            alignas (16) float late[kHoaChannels] {};
            for (int k = 0; k < numFdnLines; ++k)
            {
                // Each line is weighted 1/8 and placed at its spiral direction.
                const float lineOut = 0.125f * y[k];
                for (int c = 0; c < kHoaChannels; ++c)
                    late[c] += lineOut * fdnSH[k][c];
            }

            for (int c = 0; c < kHoaChannels; ++c)
            {
                const float wetValue = 0.65f * earlyHOA[c] + late[c];
                hoaShelfLow[c] += shelfLowCoef * (wetValue - hoaShelfLow[c]);
                hoaShelfHigh[c] += shelfHighCoef * (wetValue - hoaShelfHigh[c]);
                // The same shelving as shelve, inlined over the channels, each with its own state.
                const float eq = wetSign * ((wetValue - hoaShelfHigh[c]) * shelfGainHigh + hoaShelfLow[c] * shelfGainLow + wetValue);
                hoaOut[c][i] = (dryMix * directHOA[c] + wetMix * eq) * outputGain;
            }
        }
    }
}

} // namespace velmora
