#pragma once

#include "SceneTypes.h"
#include "SimdMath.h"
#include "StageCamera.h"

namespace velmora
{

// Metre-grid lines keep this much of the floor's colour and add the rest of the
// venue's dark teal, so they read on every wood, near and far.
constexpr float kGridKeep = 0.4f;
constexpr Vec3 kGridLine { 0.07f * (1.0f - kGridKeep), 0.16f * (1.0f - kGridKeep), 0.17f * (1.0f - kGridKeep) };

// Metre lines reach this far either side of the metre, in metres of the grid,
// and a little over half a pixel wherever a pixel spans more: one pixel wide,
// never missed between two pixel centres, and two pixels wide only for a line
// within a fiftieth of a pixel of the middle between them. A far line reaches
// no further than the maximum.
constexpr float kGridMinHalfWidth = 0.012f;
constexpr float kGridMaxHalfWidth = 0.1f;
constexpr float kGridHalfWidthInPixels = 0.51f;

// How much the world's X and Z change from one pixel to the next on one
// triangle's plane, seen through one camera: at world coordinate p (x for X,
// z for Z) and view depth d, the steepest change per pixel is
//   (d * perDepth + constant) * sqrt ((a0 + a1 p)^2 + (b0 + b1 p)^2).
// All zero (no change) for a plane seen edge on.
struct GridFootprint
{
    float perDepth = 0.0f, constant = 0.0f;
    float ax0 = 0.0f, ax1 = 0.0f, bx0 = 0.0f, bx1 = 0.0f;
    float az0 = 0.0f, az1 = 0.0f, bz0 = 0.0f, bz1 = 0.0f;
};

GridFootprint gridFootprint (const StageCamera& camera, const ViewBasis& basis, const SceneTriangle& triangle) noexcept;

// The floor-board pattern of the Planks material for four pixels at once:
// boards 0.32 m wide and 3.8 m long, seams about one pixel wide at any distance,
// a fine grain, the optional metre grid and the pool of light.
class PlanksPattern
{
public:
    PlanksPattern() noexcept = default;
    PlanksPattern (Vec3 lit, int viewHeight, bool showGrid, float roomSize, const GridFootprint& footprint) noexcept;

    // Opaque ARGB words for world points (x, z) seen at the given view depths.
    simd::I4 shade (simd::F4 x, simd::F4 z, simd::F4 depth) const noexcept;

private:
    simd::F4 litRed {}, litGreen {}, litBlue {};
    simd::F4 footprintScale {}; // pixels per metre at a view depth of 1
    simd::F4 gridAcross {}, gridAlong {};
    simd::F4 halfAcross {}, halfAlong {}; // the half-width in grid metres, per metre a pixel spans
    GridFootprint footprint;
    bool showGrid = false;
};

} // namespace velmora
