#pragma once

#include "DelayLine.h"
#include "RenderParams.h"
#include "SphericalHarmonics.h"

#include <array>
#include <cstdint>

namespace velmora
{

// Per-sample room simulation of one instance: a source and a main microphone in
// a scaled rectangular room; direct sound, six image-source reflections and an
// eight-line feedback delay network, mixed to stereo or to a 16-channel
// third-order ambisonic scene.
class SpatialRenderer
{
public:
    static constexpr int numPaths = 2;
    static constexpr int numImages = 6;
    static constexpr int numFdnLines = 8;

    SpatialRenderer();
    ~SpatialRenderer();

    // Sizes the lines for the rate (allocates), then reset().
    void prepare (double newSampleRate);

    // Silences lines and filters and puts the glide back to the start values.
    void reset() noexcept;

    // Renders n samples. Fields 1-8 of params are clamped in place and any
    // non-finite field is replaced by its start value. outL/outR always get the
    // stereo mix; directL/directR, when given, the gain-scaled direct sound;
    // hoaOut, when given (16 channel pointers, ACN), switches to ambisonic mode.
    void process (const float* inL, const float* inR, float* outL, float* outR, int n,
                  RenderParams& params,
                  float* directL = nullptr, float* directR = nullptr,
                  float* const* hoaOut = nullptr) noexcept;

    // Where the glide starts after construction and reset.
    static RenderParams startValues() noexcept;

    double getSampleRate() const noexcept { return sampleRate; }

private:
    // Geometry is worked out for 16 points at once: per path its direct sound, its
    // six images and one spare that keeps the arrays a multiple of four.
    static constexpr int pointsPerPath = 8;
    static constexpr int numPoints = numPaths * pointsPerPath;

    struct PathGains
    {
        float stereoGain = 0.0f; // pan, distance law and directivity
        float hoaGain = 0.0f;    // distance law and directivity
        float lowpassCoef = 0.0f;
        bool filtered = false;
    };

    template <bool hoa>
    void render (const float* inL, const float* inR, float* outL, float* outR, int n,
                 const RenderParams& params, float* directL, float* directR, float* const* hoaOut) noexcept;

    static void sanitise (RenderParams& params) noexcept;
    void updateGeometry (bool hoa) noexcept;
    void updateFdn() noexcept;
    void updateOutputMix() noexcept;
    void updatePathDirections() noexcept;
    void updateFdnDirections() noexcept;
    void invalidateDerived() noexcept;

    double sampleRate = 48000.0;
    RenderParams smoothed = startValues();
    std::array<DelayLine, 2> inputLines;
    std::array<DelayLine, numFdnLines> fdnLines;
    std::array<float, numFdnLines> fdnDampState {};
    std::array<float, numPaths> directLowpass {};
    std::array<float, 2> wetShelfLow {};
    std::array<float, 2> wetShelfHigh {};
    std::array<float, numPaths> hoaDirectLowpass {};
    alignas (16) float directSH[numPaths][kHoaChannels] {};
    alignas (16) float earlySH[numPaths][numImages][kHoaChannels] {};
    alignas (16) float fdnSH[numFdnLines][kHoaChannels] {};
    alignas (16) float hoaShelfLow[kHoaChannels] {};
    alignas (16) float hoaShelfHigh[kHoaChannels] {};
    std::uint32_t hoaRefreshCounter = 0; // kept within 0..15, so it never overflows
    std::array<float, numFdnLines> fdnDelayTimes;
    float smoothingCoef = 0.0f;

    // Depends on the sample rate only.
    float rateAsFloat = 48000.0f;
    float directCornerLimit = 21600.0f;
    float shelfLowCoef = 0.0f;
    float shelfHighCoef = 0.0f;

    // Depends on smoothed values only: rebuilt when one of them moves.
    std::array<PathGains, numPaths> pathGains;
    alignas (16) std::int32_t tapBack[numPoints] {};
    alignas (16) float tapFraction[numPoints] {};
    alignas (16) float pointWeight[numPoints] {}; // reflection gain of each image
    alignas (16) float pointDx[numPoints] {};
    alignas (16) float pointDy[numPoints] {};
    alignas (16) float pointH[numPoints] {};
    std::array<DelayTap, numFdnLines> fdnTaps {};
    std::array<float, numFdnLines> fdnGains {};
    float fdnDampCoef = 0.0f;
    float outputGain = 1.0f;
    float wetMix = 0.0f;
    float shelfGainLow = 0.0f;
    float shelfGainHigh = 0.0f;
    bool invertWet = false;

    // Sines and cosines of angles that rarely move, with the angle they belong to.
    struct CachedAngle
    {
        float angle = 0.0f, sine = 0.0f, cosine = 1.0f;
        void set (float a) noexcept;
    };
    CachedAngle micYawAngle, rollAngle, yawAngle, pitchAngle;

    bool geometryValid = false;
    bool geometryIsHoa = false;
    bool fdnValid = false;
    bool outputValid = false;
    bool pathDirectionsStale = true;
    bool fdnDirectionsStale = true;
};

} // namespace velmora
