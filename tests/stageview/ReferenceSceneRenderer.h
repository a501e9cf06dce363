#pragma once

// The stage picture's rasterizer as first written, every value evaluated per
// pixel with the library's functions. The real renderer sets up once per
// triangle and vectorises the floor; the tests hold its pictures to this one.
// It can report which pixels show the floor, the one surface allowed to drift.
// Its metre grid is shaded with the renderer's own line colour.

#include "editor/stageview/InstrumentModels.h"
#include "editor/stageview/PlanksPattern.h"
#include "editor/stageview/SoftwareRenderer.h"
#include "editor/stageview/VenueGeometry.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace velmora::reference
{

// Written out rather than fmin/fmax, which are library calls in the per-pixel loop.
// NaN maps to 0.
inline float clamp01 (float v) noexcept { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; }
inline float smaller (float a, float b) noexcept { return b < a ? b : a; }

// NaN becomes 0 rather than an undefined integer conversion.
inline uint32_t channelByte (float v) noexcept { return (uint32_t) (clamp01 (v) * 255.0f + 0.5f); }

inline Vec3 pixelColour (uint32_t argb) noexcept
{
    return { (float) ((argb >> 16) & 0xffu) / 255.0f,
             (float) ((argb >> 8) & 0xffu) / 255.0f,
             (float) (argb & 0xffu) / 255.0f };
}

// Flat shading, once per triangle: two point lights, the normal turned to the eye.
inline Vec3 litColour (const SceneTriangle& triangle, Vec3 eye) noexcept
{
    if (triangle.material == Unlit)
        return triangle.colour;

    auto n = normalise (cross (triangle.b - triangle.a, triangle.c - triangle.a));
    const auto m = (triangle.a + triangle.b + triangle.c) * (1.0f / 3.0f);
    const auto v = normalise (eye - m);
    if (dot (n, v) < 0.0f)
        n = n * -1.0f;

    const auto l1 = normalise (Vec3 { -4.0f, 10.0f, -4.0f } - m);
    const auto l2 = normalise (Vec3 { 7.0f, 8.0f, 8.0f } - m);
    const auto d = 0.58f + 0.44f * std::fmax (0.0f, dot (n, l1)) + 0.24f * std::fmax (0.0f, dot (n, l2));
    const auto& c = triangle.colour;

    if (triangle.material == Glossy)
    {
        const auto h = normalise (l1 + v);
        const auto s = 0.46f * std::pow (std::fmax (0.0f, dot (n, h)), 26.0f);
        return { d * c.x + s, d * c.y + 0.87f * s, d * c.z + 0.65f * s };
    }

    return d * c;
}

// Floor boards 0.32 m wide and 3.8 m long, their seams about one pixel wide at any distance.
inline Vec3 planksColour (Vec3 lit, Vec3 p, float depth, int viewHeight, bool showGrid, float roomSize,
                          const GridFootprint& lines) noexcept
{
    const auto board = std::floor ((p.x + 10.5f) / 0.32f);
    const auto footprint = depth / ((float) viewHeight * 1.25f);
    const auto f = footprint > 0.006f ? footprint : 0.006f;
    const auto u = std::fmod (p.x + 100.5f, 0.32f);
    const auto seamX = smaller (0.32f - u, u) / f;
    const auto v = std::fmod (std::fmod (1.34f * board, 3.8f) + (p.z + 100.0f), 3.8f);
    const auto seamZ = smaller (3.8f - v, v) / f;
    const auto edge = (10.5f - std::fabs (p.x)) * 0.8f;
    const auto grain = 0.012f * std::sin (2.0f * std::sin (1.9f * p.z) + 38.0f * p.x)
                     + 0.008f * std::sin (0.8f * p.z + 79.0f * p.x);
    const auto shade = grain + (0.96f + 0.045f * std::sin (13.7f * board))
                                   * (0.83f + 0.17f * clamp01 (seamX))
                                   * (0.91f + 0.09f * clamp01 (seamZ))
                                   * (0.9f + 0.1f * clamp01 (edge));
    auto rgb = shade * lit;

    if (showGrid)
    {
        // Lines on the room's real metres, across and in depth.
        // Each about a pixel wide (kGridHalfWidthInPixels either side).
        const auto gx = p.x * roomSize;
        const auto gz = (roomSize * 25.0f - 6.0f) * (p.z + 9.0f) / 19.0f;
        const auto scale = depth * lines.perDepth + lines.constant;
        const auto perPixel = [scale] (float at, float a0, float a1, float b0, float b1)
        {
            const auto a = a0 + a1 * at;
            const auto b = b0 + b1 * at;
            return scale * std::sqrt (a * a + b * b);
        };
        const auto halfWidth = [] (float metres, float halfPerMetre)
        {
            const auto v = metres * halfPerMetre;
            const auto wide = v > kGridMinHalfWidth ? v : kGridMinHalfWidth;
            return wide < kGridMaxHalfWidth ? wide : kGridMaxHalfWidth;
        };
        const auto acrossWidth = halfWidth (perPixel (p.x, lines.ax0, lines.ax1, lines.bx0, lines.bx1),
                                            kGridHalfWidthInPixels * std::fabs (roomSize));
        const auto alongWidth = halfWidth (perPixel (p.z, lines.az0, lines.az1, lines.bz0, lines.bz1),
                                           kGridHalfWidthInPixels * std::fabs (roomSize * 25.0f - 6.0f) / 19.0f);
        if (std::fabs (gx - std::round (gx)) <= acrossWidth || std::fabs (gz - std::round (gz)) <= alongWidth)
            rgb = rgb * kGridKeep + kGridLine;
    }

    const auto dx = p.x + 2.0f, dz = p.z - 3.0f;
    return rgb * (0.96f + 0.12f * std::exp (-(dx * dx + dz * dz) / 70.0f));
}

inline bool isFinite (const ProjectedPoint& p) noexcept
{
    return std::isfinite (p.x) && std::isfinite (p.y) && std::isfinite (p.depth);
}

// The columns of one row that the coverage test could accept. Long thin triangles
// have bounding boxes many times their area, so the test is run only between these.
// The span is worked out in double with a margin wider than the single-precision
// error of the test itself, so it never cuts off a pixel the test would draw.
class CoverageSpans
{
public:
    CoverageSpans (const ProjectedPoint& p0, const ProjectedPoint& p1, const ProjectedPoint& p2, float area,
                   float left, float right) noexcept
        : left (left), right (right)
    {
        // Each weight's numerator is (xa - px)(yb - py) - (ya - py)(xb - px) for one edge.
        const ProjectedPoint ends[3][2] = { { p1, p2 }, { p2, p0 }, { p0, p1 } };
        const double sign = area > 0.0f ? 1.0 : -1.0;
        for (int i = 0; i < 3; ++i)
            edges[i] = { ends[i][0].x, ends[i][0].y, ends[i][1].x, ends[i][1].y, sign };

        const auto extent = [] (float a, float b, float c)
        { return (double) std::fmax (a, std::fmax (b, c)) - (double) std::fmin (a, std::fmin (b, c)) + 2.0; };
        const auto reach = 2.0 * extent (p0.x, p1.x, p2.x) * extent (p0.y, p1.y, p2.y);
        tolerance = 32.0 * 0x1.0p-24 * (reach + std::fabs ((double) area));
    }

    // False when no pixel of the row can be covered.
    bool columns (float py, int& first, int& last) const noexcept
    {
        auto lo = (double) left + 0.5, hi = (double) right + 0.5;
        for (const auto& e : edges)
        {
            // sign * numerator = a + b px; keep the columns where it is not clearly negative.
            const auto a = e.sign * (e.xa * (e.yb - (double) py) - e.xb * (e.ya - (double) py));
            const auto b = e.sign * (e.ya - e.yb);
            if (b > 0.0)
                lo = std::fmax (lo, (-tolerance - a) / b);
            else if (b < 0.0)
                hi = std::fmin (hi, (-tolerance - a) / b);
            else if (a < -tolerance)
                return false;
        }

        lo = std::fmax (std::ceil (lo - 0.5) - 1.0, (double) left);
        hi = std::fmin (std::floor (hi - 0.5) + 1.0, (double) right);
        if (! (lo <= hi))
            return false;

        first = (int) lo;
        last = (int) hi;
        return true;
    }

private:
    struct Edge
    {
        double xa = 0, ya = 0, xb = 0, yb = 0, sign = 1;
    };

    Edge edges[3];
    double tolerance = 0;
    float left, right;
};

inline uint32_t gradientRow (float t) noexcept
{
    return packColour ({ 0.13f * (1.0f - t) + 0.07f * t,
                         0.30f * (1.0f - t) + 0.18f * t,
                         0.31f * (1.0f - t) + 0.20f * t });
}

inline void applyToneCurve (std::vector<uint32_t>& pixels) noexcept
{
    const auto& t = toneTable();
    for (auto& p : pixels)
        p = 0xff000000u | ((uint32_t) t[(p >> 16) & 0xffu] << 16) | ((uint32_t) t[(p >> 8) & 0xffu] << 8)
          | (uint32_t) t[p & 0xffu];
}

inline void rasterizeTriangle (SceneBuffer& buffer, const StageCamera& camera, const SceneTriangle& triangle,
                               bool showGrid, float roomSize, std::vector<bool>* floorPixels = nullptr)
{
    const auto width = buffer.width, height = buffer.height;
    if (width <= 0 || height <= 0)
        return;

    const auto count = (size_t) width * (size_t) height;
    if (buffer.pixels.size() < count || buffer.depth.size() < count)
        return;

    const auto basis = viewBasis (camera);
    const auto p0 = projectToScreen (camera, basis, triangle.a);
    const auto p1 = projectToScreen (camera, basis, triangle.b);
    const auto p2 = projectToScreen (camera, basis, triangle.c);

    // No clipping: a triangle reaching behind or too close to the eye is dropped whole,
    // and so is one with a vertex that does not project to a finite point.
    if (! isFinite (p0) || ! isFinite (p1) || ! isFinite (p2))
        return;
    if (p0.depth < 0.5f || p1.depth < 0.5f || p2.depth < 0.5f)
        return;

    const auto area = (p2.y - p0.y) * (p1.x - p0.x) - (p1.y - p0.y) * (p2.x - p0.x);
    if (! std::isfinite (area) || std::fabs (area) < 0.015f)
        return;

    // The box is clipped in float, so far-off vertices never reach an integer conversion.
    const auto left = std::fmax (0.0f, std::floor (std::fmin (p0.x, std::fmin (p1.x, p2.x))));
    const auto right = std::fmin ((float) (width - 1), std::ceil (std::fmax (p0.x, std::fmax (p1.x, p2.x))));
    const auto top = std::fmax (0.0f, std::floor (std::fmin (p0.y, std::fmin (p1.y, p2.y))));
    const auto bottom = std::fmin ((float) (height - 1), std::ceil (std::fmax (p0.y, std::fmax (p1.y, p2.y))));
    if (left > right || top > bottom)
        return;

    const auto lit = litColour (triangle, basis.eye);
    const auto lines = gridFootprint (camera, basis, triangle);
    const auto material = triangle.material;
    const auto translucent = material == Translucent;
    const auto bias = translucent ? 0.002f : 0.0f;
    const auto alpha = triangle.alpha;
    const auto perspective = ! camera.topView;
    const CoverageSpans spans (p0, p1, p2, area, left, right);

    for (auto y = (int) top; y <= (int) bottom; ++y)
    {
        const auto py = (float) y + 0.5f;
        const auto row = (size_t) y * (size_t) width;
        int first = 0, last = -1;
        if (! spans.columns (py, first, last))
            continue;

        for (auto x = first; x <= last; ++x)
        {
            const auto px = (float) x + 0.5f;
            auto w0 = ((p1.x - px) * (p2.y - py) - (p1.y - py) * (p2.x - px)) / area;
            auto w1 = ((p0.y - py) * (p2.x - px) - (p0.x - px) * (p2.y - py)) / area;
            auto w2 = 1.0f - w0 - w1;
            if (! (w0 >= 0.0f && w1 >= 0.0f && w2 >= 0.0f))
                continue;

            float depth;
            if (perspective)
            {
                w0 /= p0.depth;
                w1 /= p1.depth;
                w2 /= p2.depth;
                depth = 1.0f / (w0 + w1 + w2);
            }
            else
            {
                depth = w0 * p0.depth + w1 * p1.depth + w2 * p2.depth;
            }

            const auto index = row + (size_t) x;
            if (! (depth < buffer.depth[index] + bias))
                continue;

            Vec3 rgb;
            if (material == Planks || material == Slats)
            {
                // World position under the pixel; in perspective the divided weights are normalised.
                if (perspective)
                {
                    const auto sum = w0 + w1 + w2;
                    w0 /= sum;
                    w1 /= sum;
                    w2 /= sum;
                }
                const auto p = w0 * triangle.a + w1 * triangle.b + w2 * triangle.c;
                if (material == Planks)
                {
                    rgb = planksColour (lit, p, depth, camera.viewHeight, showGrid, roomSize, lines);
                }
                else
                {
                    const auto shade = 0.018f * std::sin (34.0f * p.y + 3.0f * p.x + 2.0f * p.z)
                                     + 0.93f + 0.07f * clamp01 (p.y);
                    rgb = shade * lit;
                }
            }
            else if (translucent)
            {
                rgb = pixelColour (buffer.pixels[index]) * (1.0f - alpha) + lit * alpha;
            }
            else
            {
                rgb = lit;
            }

            buffer.pixels[index] = packColour (rgb);
            if (! translucent)
                buffer.depth[index] = depth;
            if (floorPixels != nullptr && ! translucent)
                (*floorPixels)[index] = material == Planks;
        }
    }
}

inline void renderScene (SceneBuffer& buffer, const StageCamera& camera, const std::vector<StageItem>& items,
                         int venuePreset, bool showGrid, float roomSize, std::vector<bool>* floorPixels = nullptr)
{
    // A negative size would wrap to an enormous allocation; it renders nothing instead.
    const auto width = std::max (camera.viewWidth, 0);
    const auto height = std::max (camera.viewHeight, 0);
    const auto count = (size_t) width * (size_t) height;

    buffer.width = width;
    buffer.height = height;
    buffer.pixels.resize (count, 0u);
    buffer.depth.resize (count);
    std::fill (buffer.depth.begin(), buffer.depth.end(), std::numeric_limits<float>::infinity());

    if (floorPixels != nullptr)
        floorPixels->assign (count, false);

    for (int i = 0; i < height; ++i)
    {
        const auto row = buffer.pixels.begin() + (std::ptrdiff_t) ((size_t) i * (size_t) width);
        std::fill (row, row + width, gradientRow ((float) i / (float) height));
    }

    TriangleList list;
    buildVenueGeometry (list, camera, venuePreset);
    for (const auto& item : items)
        buildInstrumentMesh (list, item);

    for (const auto& triangle : list)
        if (triangle.material != Translucent)
            rasterizeTriangle (buffer, camera, triangle, showGrid, roomSize, floorPixels);

    // Translucent layers blend in list order and leave the depth buffer alone.
    for (const auto& triangle : list)
        if (triangle.material == Translucent)
            rasterizeTriangle (buffer, camera, triangle, showGrid, roomSize, floorPixels);

    applyToneCurve (buffer.pixels);
}

} // namespace velmora::reference
