#pragma once

#include "SceneTypes.h"
#include "SimdMath.h"

namespace velmora
{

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
    simd::F4 footprintScale {}; // view depth to world length of one pixel
    simd::F4 gridAcross {}, gridAlong {};
    bool showGrid = false;
};

} // namespace velmora
