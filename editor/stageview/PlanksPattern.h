#pragma once

#include "SceneTypes.h"
#include "SimdMath.h"

namespace velmora
{

// Metre-grid lines keep this much of the floor's colour and add the rest of the
// venue's dark teal, so they read on every wood, near and far.
constexpr float kGridKeep = 0.4f;
constexpr Vec3 kGridLine { 0.07f * (1.0f - kGridKeep), 0.16f * (1.0f - kGridKeep), 0.17f * (1.0f - kGridKeep) };

// The floor-board pattern of the Planks material for four pixels at once:
// boards 0.32 m wide and 3.8 m long, seams about one pixel wide at any distance,
// a fine grain, the optional metre grid and the pool of light.
class PlanksPattern
{
public:
    PlanksPattern() noexcept = default;
    PlanksPattern (Vec3 lit, int viewHeight, bool showGrid, float roomSize) noexcept;

    // Opaque ARGB words for world points (x, z) seen at the given view depths.
    simd::I4 shade (simd::F4 x, simd::F4 z, simd::F4 depth) const noexcept;

private:
    simd::F4 litRed {}, litGreen {}, litBlue {};
    simd::F4 footprintScale {}; // pixels per metre at a view depth of 1
    simd::F4 gridAcross {}, gridAlong {};
    bool showGrid = false;
};

} // namespace velmora
