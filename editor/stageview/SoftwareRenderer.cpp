#include "SoftwareRenderer.h"

#include "PlanksPattern.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace velmora
{

using namespace simd;

namespace
{
// Written out rather than fmin/fmax, which are library calls in the per-pixel loop.
// NaN maps to 0.
float clamp01 (float v) noexcept { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; }

// NaN becomes 0 rather than an undefined integer conversion.
uint32_t channelByte (float v) noexcept { return (uint32_t) (clamp01 (v) * 255.0f + 0.5f); }

// Flat shading, once per triangle: two point lights, the normal turned to the eye.
Vec3 litColour (const SceneTriangle& triangle, Vec3 eye) noexcept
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
    const auto d = 0.58f + 0.44f * atLeast (dot (n, l1), 0.0f) + 0.24f * atLeast (dot (n, l2), 0.0f);
    const auto& c = triangle.colour;

    if (triangle.material == Glossy)
    {
        const auto h = normalise (l1 + v);
        const auto s = 0.46f * std::pow (atLeast (dot (n, h), 0.0f), 26.0f);
        return { d * c.x + s, d * c.y + 0.87f * s, d * c.z + 0.65f * s };
    }

    return d * c;
}

bool isFinite (const ProjectedPoint& p) noexcept
{
    return std::isfinite (p.x) && std::isfinite (p.y) && std::isfinite (p.depth);
}

// More than the single-precision error of any weight numerator of the coverage
// test, (xa - px)(yb - py) - (ya - py)(xb - px), for pixels in the triangle's box.
double numeratorTolerance (const ProjectedPoint& p0, const ProjectedPoint& p1, const ProjectedPoint& p2, float area) noexcept
{
    const auto extent = [] (float a, float b, float c)
    { return (double) std::max ({ a, b, c }) - (double) std::min ({ a, b, c }) + 2.0; };
    const auto reach = 2.0 * extent (p0.x, p1.x, p2.x) * extent (p0.y, p1.y, p2.y);
    return 32.0 * 0x1.0p-24 * (reach + std::fabs ((double) area));
}

// In perspective, how near a triangle can come at a pixel, found without dividing.
// The inverse depth is a plane over the screen; the single-precision weights stray
// from it by at most the slack worked out here. Groups of pixels whose stored
// depths are all nearer than that are passed over before any division; the others
// are evaluated exactly as always, so this only saves work.
class NearestDepthBound
{
public:
    NearestDepthBound() noexcept = default;
    NearestDepthBound (const ProjectedPoint& p0, const ProjectedPoint& p1, const ProjectedPoint& p2, float area,
                       double tolerance, float columns, float rows) noexcept
    {
        const double x0 = p0.x, y0 = p0.y, x1 = p1.x, y1 = p1.y, x2 = p2.x, y2 = p2.y, a = area;
        const double d0 = p0.depth, d1 = p1.depth, d2 = p2.depth;

        // Each weight's numerator as k + u px + v py; the third makes up the area.
        const double k0 = x1 * y2 - y1 * x2, u0 = y1 - y2, v0 = x2 - x1;
        const double k1 = y0 * x2 - x0 * y2, u1 = y2 - y0, v1 = x0 - x2;
        const double k2 = a - k0 - k1, u2 = -u0 - u1, v2 = -v0 - v1;
        const double c0 = 1.0 / (a * d0), c1 = 1.0 / (a * d1), c2 = 1.0 / (a * d2);
        offset = c0 * k0 + c1 * k1 + c2 * k2;
        const auto slope = c0 * u0 + c1 * u1 + c2 * u2;
        rowSlope = c0 * v0 + c1 * v1 + c2 * v2;

        // A weight strays by its numerator's error over the area plus its own rounding;
        // the third, one minus the other two, by both of theirs. The sums and the
        // plane's own evaluation in float add a few roundings more.
        const auto weightError = tolerance / std::fabs (a) + 0x1.0p-23;
        const auto inverseError = (4.0 * weightError + 0x1.0p-21) / std::min ({ d0, d1, d2 });
        const auto magnitude = std::fabs (offset) + std::fabs (slope) * ((double) columns + 4.0)
                             + std::fabs (rowSlope) * ((double) rows + 1.0);
        slack = (inverseError + 8.0 * 0x1.0p-24 * magnitude) * 1.01 + 1.0e-30;
        columnSlope = _mm_set1_ps ((float) slope);

        // Far from float's range limits, so no term of the evaluation can overflow.
        usable = magnitude + slack < 1.0e30;
    }

    bool usable = false;

    // The plane plus its slack at the start of a row, and its step across.
    F4 rowStart (float py) const noexcept { return _mm_set1_ps ((float) (offset + rowSlope * (double) py + slack)); }

    // True when every lane's stored depth (plus bias) is nearer than the triangle can be.
    bool hidden (F4 start, F4 px, F4 storedPlusBias) const noexcept
    {
        const auto largestInverse = _mm_add_ps (start, _mm_mul_ps (columnSlope, px));
        return _mm_movemask_ps (_mm_cmplt_ps (_mm_mul_ps (storedPlusBias, largestInverse), _mm_set1_ps (0.9999f))) == 0xf;
    }

private:
    double offset = 0, rowSlope = 0, slack = 0;
    F4 columnSlope {};
};

// The columns of one row that the coverage test could accept. Long thin triangles
// have bounding boxes many times their area, so the test is run only between these.
// Each edge's bound is a linear function of the row, set up once in double with a
// margin wider than the single-precision error of the test itself, so it never
// cuts off a pixel the test would draw.
class CoverageSpans
{
public:
    // With wholeRows, every row is tested across the whole box: for narrow boxes
    // a row is a group or two anyway.
    CoverageSpans (const ProjectedPoint& p0, const ProjectedPoint& p1, const ProjectedPoint& p2, float area,
                   float left, float right, bool wholeRows) noexcept
        : left (left), right (right), wholeRows (wholeRows)
    {
        if (wholeRows)
            return;

        const auto tolerance = numeratorTolerance (p0, p1, p2, area);

        // Each weight's numerator is (xa - px)(yb - py) - (ya - py)(xb - px) for one edge;
        // times the area's sign it is a0 + a1 py + b px, and must not be clearly negative.
        const ProjectedPoint ends[3][2] = { { p1, p2 }, { p2, p0 }, { p0, p1 } };
        const double sign = area > 0.0f ? 1.0 : -1.0;
        for (const auto& e : ends)
        {
            const double xa = e[0].x, ya = e[0].y, xb = e[1].x, yb = e[1].y;
            const auto a0 = sign * (xa * yb - xb * ya);
            const auto a1 = sign * (xb - xa);
            const auto b = sign * (ya - yb);
            if (b > 0.0)
                lower[lowerCount++] = { (-tolerance - a0) / b, -a1 / b };
            else if (b < 0.0)
                upper[upperCount++] = { (-tolerance - a0) / b, -a1 / b };
            else
                level[levelCount++] = { a0 + tolerance, a1 };
        }
    }

    // False when no pixel of the row can be covered.
    bool columns (float py, int& first, int& last) const noexcept
    {
        if (wholeRows)
        {
            first = (int) left;
            last = (int) right;
            return true;
        }

        const auto y = (double) py;
        for (int i = 0; i < levelCount; ++i)
            if (level[i].at (y) < 0.0)
                return false;

        auto lo = (double) left + 0.5, hi = (double) right + 0.5;
        for (int i = 0; i < lowerCount; ++i)
            lo = std::max (lo, lower[i].at (y));
        for (int i = 0; i < upperCount; ++i)
            hi = std::min (hi, upper[i].at (y));

        // Clamped near the box before converting, one column of slack on either side.
        const auto column = [this] (double v) { return std::clamp (v, (double) left - 4.0, (double) right + 4.0); };
        first = std::max (ceilToInt (column (lo) - 0.5) - 1, (int) left);
        last = std::min (floorToInt (column (hi) - 0.5) + 1, (int) right);
        return first <= last;
    }

private:
    struct Line
    {
        double offset = 0, slope = 0;
        double at (double y) const noexcept { return offset + slope * y; }
    };

    static int floorToInt (double v) noexcept
    {
        const auto i = (int) v;
        return (double) i > v ? i - 1 : i;
    }

    static int ceilToInt (double v) noexcept
    {
        const auto i = (int) v;
        return (double) i < v ? i + 1 : i;
    }

    Line lower[3], upper[3], level[3];
    int lowerCount = 0, upperCount = 0, levelCount = 0;
    float left, right;
    bool wholeRows;
};
} // namespace

uint32_t packColour (Vec3 rgb) noexcept
{
    return 0xff000000u | (channelByte (rgb.x) << 16) | (channelByte (rgb.y) << 8) | channelByte (rgb.z);
}

void buildToneTable (std::array<int32_t, 256>& table) noexcept
{
    for (int i = 0; i < 256; ++i)
    {
        const auto v = std::fmin (std::fmax ((float) i / 255.0f * 1.04f, 0.0f), 1.0f);
        table[(size_t) i] = (int32_t) (std::pow (v, 0.68f) * 255.0f + 0.5f);
    }
}

const std::array<int32_t, 256>& toneTable() noexcept
{
    static const auto table = []
    {
        std::array<int32_t, 256> t {};
        buildToneTable (t);
        return t;
    }();
    return table;
}

namespace
{

// Triangles are cut where they come closer to the eye than this.
constexpr float kNearDepth = 0.5f;

struct Corner
{
    ProjectedPoint screen;
    Vec3 world;
};

enum class Shading
{
    flat,
    translucent,
    slats,
    planks
};

Shading shadingOf (int32_t material) noexcept
{
    switch (material)
    {
        case Translucent: return Shading::translucent;
        case Slats: return Shading::slats;
        case Planks: return Shading::planks;
        default: return Shading::flat;
    }
}

// Lanes 0 .. n-1 of four.
I4 firstLanes (int n) noexcept
{
    return _mm_cmplt_epi32 (_mm_setr_epi32 (0, 1, 2, 3), _mm_set1_epi32 (n));
}

// The triangle's flat shading, worked out when its first pixel is drawn: most
// triangles of a scene are hidden or miss every pixel centre.
class TriangleShading
{
public:
    TriangleShading (const RasterContext& context, const SceneTriangle& triangle) noexcept
        : context (context), triangle (triangle)
    {
    }

    void prepare() noexcept
    {
        if (ready)
            return;
        ready = true;
        lit = litColour (triangle, context.basis.eye);
        flatColour = _mm_set1_epi32 ((int) packColour (lit));
        if (triangle.material == Planks)
            planks = PlanksPattern (lit, context.camera.viewHeight, context.showGrid, context.roomSize,
                                    gridFootprint (context.camera, context.basis, triangle));
    }

    Vec3 lit;
    I4 flatColour {};
    PlanksPattern planks;

private:
    const RasterContext& context;
    const SceneTriangle& triangle;
    bool ready = false;
};

// One triangle whose corners all lie at or beyond the near depth. Every value that
// decides coverage, depth and the flat colours is the same single-precision
// expression, in the same order, as a pixel-by-pixel evaluation would use; four
// columns are evaluated at once.
void fillTriangle (const RasterContext& context, const Corner& c0, const Corner& c1, const Corner& c2,
                   const SceneTriangle& triangle, TriangleShading& shade)
{
    auto& buffer = context.buffer;
    const auto width = buffer.width, height = buffer.height;
    const auto pixelCount = (size_t) width * (size_t) height;
    const auto& p0 = c0.screen;
    const auto& p1 = c1.screen;
    const auto& p2 = c2.screen;

    const auto area = (p2.y - p0.y) * (p1.x - p0.x) - (p1.y - p0.y) * (p2.x - p0.x);
    if (! std::isfinite (area) || std::fabs (area) < 0.015f)
        return;

    // The box is clipped in float, so far-off vertices never reach an integer conversion.
    // The corners are finite here, so plain comparisons serve.
    const auto left = std::max (0.0f, std::floor (std::min ({ p0.x, p1.x, p2.x })));
    const auto right = std::min ((float) (width - 1), std::ceil (std::max ({ p0.x, p1.x, p2.x })));
    const auto top = std::max (0.0f, std::floor (std::min ({ p0.y, p1.y, p2.y })));
    const auto bottom = std::min ((float) (height - 1), std::ceil (std::max ({ p0.y, p1.y, p2.y })));
    if (left > right || top > bottom)
        return;

    const auto shading = shadingOf (triangle.material);
    const auto translucent = shading == Shading::translucent;
    const auto bias = splat (translucent ? 0.002f : 0.0f);
    const auto alpha = triangle.alpha;
    const auto perspective = ! context.camera.topView;
    const CoverageSpans spans (p0, p1, p2, area, left, right, right - left < 16.0f);
    const auto bound = perspective ? NearestDepthBound (p0, p1, p2, area, numeratorTolerance (p0, p1, p2, area), right, bottom)
                                   : NearestDepthBound {};

    const auto x0 = splat (p0.x), x1 = splat (p1.x), x2 = splat (p2.x);
    const auto d0 = splat (p0.depth), d1 = splat (p1.depth), d2 = splat (p2.depth);
    const auto areaV = splat (area);
    const auto one = splat (1.0f), zero = _mm_setzero_ps();
    const auto columnCentres = _mm_setr_ps (0.5f, 1.5f, 2.5f, 3.5f);
    const auto& a = c0.world;
    const auto& b = c1.world;
    const auto& c = c2.world;

    for (auto y = (int) top; y <= (int) bottom; ++y)
    {
        const auto py = (float) y + 0.5f;
        int first = 0, last = -1;
        if (! spans.columns (py, first, last))
            continue;

        const auto below0 = splat (p0.y - py), below1 = splat (p1.y - py), below2 = splat (p2.y - py);
        const auto boundStart = bound.usable ? bound.rowStart (py) : F4 {};
        const auto row = (size_t) y * (size_t) width;
        auto* const pixelRow = buffer.pixels.data() + row;
        auto* const depthRow = buffer.depth.data() + row;

        for (auto x = first; x <= last; x += 4)
        {
            // Lanes past the span are read and written back unchanged; only a group
            // reaching past the end of the buffer works on a copy.
            const auto lanes = std::min (4, last - x + 1);
            const auto copied = row + (size_t) x + 4 > pixelCount;
            alignas (16) uint32_t pixelCopy[4] = {};
            alignas (16) float depthCopy[4] = {};
            auto* pixels = pixelRow + x;
            auto* depths = depthRow + x;
            if (copied)
            {
                std::copy (pixels, pixels + lanes, pixelCopy);
                std::copy (depths, depths + lanes, depthCopy);
                pixels = pixelCopy;
                depths = depthCopy;
            }

            const auto px = _mm_add_ps (splat ((float) x), columnCentres);
            const auto stored = _mm_loadu_ps (depths);
            const auto storedPlusBias = _mm_add_ps (stored, bias);
            if (bound.usable && bound.hidden (boundStart, px, storedPlusBias))
                continue;

            const auto left1 = _mm_sub_ps (x1, px), left2 = _mm_sub_ps (x2, px), left0 = _mm_sub_ps (x0, px);
            auto w0 = _mm_div_ps (_mm_sub_ps (_mm_mul_ps (left1, below2), _mm_mul_ps (below1, left2)), areaV);
            auto w1 = _mm_div_ps (_mm_sub_ps (_mm_mul_ps (below0, left2), _mm_mul_ps (left0, below2)), areaV);
            auto w2 = _mm_sub_ps (_mm_sub_ps (one, w0), w1);
            auto covered = _mm_and_ps (_mm_and_ps (_mm_cmpge_ps (w0, zero), _mm_cmpge_ps (w1, zero)),
                                       _mm_and_ps (_mm_cmpge_ps (w2, zero), _mm_castsi128_ps (firstLanes (lanes))));
            if (_mm_movemask_ps (covered) == 0)
                continue;

            F4 depth;
            if (perspective)
            {
                w0 = _mm_div_ps (w0, d0);
                w1 = _mm_div_ps (w1, d1);
                w2 = _mm_div_ps (w2, d2);
                depth = _mm_div_ps (one, _mm_add_ps (_mm_add_ps (w0, w1), w2));
            }
            else
            {
                depth = _mm_add_ps (_mm_add_ps (_mm_mul_ps (w0, d0), _mm_mul_ps (w1, d1)), _mm_mul_ps (w2, d2));
            }

            covered = _mm_and_ps (covered, _mm_cmplt_ps (depth, storedPlusBias));
            const auto drawn = _mm_movemask_ps (covered);
            if (drawn == 0)
                continue;

            shade.prepare();
            const auto& lit = shade.lit;
            const auto old = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (pixels));
            auto colour = shade.flatColour;
            if (shading == Shading::slats || shading == Shading::planks)
            {
                // World position under the pixel; in perspective the divided weights are normalised.
                if (perspective)
                {
                    const auto sum = _mm_add_ps (_mm_add_ps (w0, w1), w2);
                    w0 = _mm_div_ps (w0, sum);
                    w1 = _mm_div_ps (w1, sum);
                    w2 = _mm_div_ps (w2, sum);
                }
                const auto along = [&] (float ea, float eb, float ec)
                {
                    return _mm_add_ps (_mm_add_ps (_mm_mul_ps (splat (ea), w0), _mm_mul_ps (splat (eb), w1)),
                                       _mm_mul_ps (splat (ec), w2));
                };
                const auto wx = along (a.x, b.x, c.x);
                const auto wz = along (a.z, b.z, c.z);

                if (shading == Shading::planks)
                {
                    colour = shade.planks.shade (wx, wz, depth);
                }
                else
                {
                    // The ripple keeps the library's sine: the slats must not move.
                    alignas (16) float xs[4], ys[4], zs[4], shades[4];
                    _mm_store_ps (xs, wx);
                    _mm_store_ps (ys, along (a.y, b.y, c.y));
                    _mm_store_ps (zs, wz);
                    for (int k = 0; k < 4; ++k)
                    {
                        const Vec3 p { xs[k], ys[k], zs[k] };
                        shades[k] = ((drawn >> k) & 1) == 0 ? 0.0f
                                  : 0.018f * std::sin (34.0f * p.y + 3.0f * p.x + 2.0f * p.z)
                                        + 0.93f + 0.07f * clamp01 (p.y);
                    }
                    const auto shade = _mm_load_ps (shades);
                    colour = packColours (_mm_mul_ps (shade, splat (lit.x)), _mm_mul_ps (shade, splat (lit.y)),
                                          _mm_mul_ps (shade, splat (lit.z)));
                }
            }
            else if (translucent)
            {
                const auto keep = splat (1.0f - alpha);
                const auto blend = [&] (int shift, float litChannel)
                { return _mm_add_ps (_mm_mul_ps (channel (old, shift), keep), splat (litChannel * alpha)); };
                colour = packColours (blend (16, lit.x), blend (8, lit.y), blend (0, lit.z));
            }

            const auto mask = _mm_castps_si128 (covered);
            _mm_storeu_si128 (reinterpret_cast<__m128i*> (pixels), select (mask, colour, old));
            if (! translucent)
                _mm_storeu_ps (depths, select (covered, depth, stored));

            if (copied)
            {
                std::copy (pixelCopy, pixelCopy + lanes, pixelRow + x);
                std::copy (depthCopy, depthCopy + lanes, depthRow + x);
            }
        }
    }
}

// The part of a triangle at or beyond the near depth, as one or two triangles.
// Cut points are placed on the near plane in the world, so the patterns under
// them stay where they were.
int clipToNearDepth (const RasterContext& context, const Corner (&corners)[3], Corner (&out)[4]) noexcept
{
    int count = 0;
    for (int i = 0; i < 3; ++i)
    {
        const auto& from = corners[i];
        const auto& to = corners[(i + 1) % 3];
        const auto fromInside = from.screen.depth >= kNearDepth;
        const auto toInside = to.screen.depth >= kNearDepth;
        if (fromInside)
            out[count++] = from;
        if (fromInside != toInside)
        {
            const auto t = (kNearDepth - from.screen.depth) / (to.screen.depth - from.screen.depth);
            const auto world = from.world + t * (to.world - from.world);
            auto screen = projectToScreen (context.camera, context.basis, world);
            screen.depth = std::fmax (screen.depth, kNearDepth);
            out[count++] = { screen, world };
        }
    }
    return count;
}
} // namespace

void rasterizeTriangle (const RasterContext& context, const SceneTriangle& triangle)
{
    const auto& buffer = context.buffer;
    if (buffer.width <= 0 || buffer.height <= 0)
        return;

    const auto count = (size_t) buffer.width * (size_t) buffer.height;
    if (buffer.pixels.size() < count || buffer.depth.size() < count)
        return;

    const Corner corners[3] = { { projectToScreen (context.camera, context.basis, triangle.a), triangle.a },
                                { projectToScreen (context.camera, context.basis, triangle.b), triangle.b },
                                { projectToScreen (context.camera, context.basis, triangle.c), triangle.c } };

    // A vertex that does not project to a finite point drops the triangle.
    for (const auto& corner : corners)
        if (! isFinite (corner.screen))
            return;

    const auto nearCorners = (corners[0].screen.depth < kNearDepth ? 1 : 0) + (corners[1].screen.depth < kNearDepth ? 1 : 0)
                           + (corners[2].screen.depth < kNearDepth ? 1 : 0);
    if (nearCorners == 3)
        return;

    // Shaded as the whole triangle, whatever part of it is drawn.
    TriangleShading shade (context, triangle);
    if (nearCorners == 0)
    {
        fillTriangle (context, corners[0], corners[1], corners[2], triangle, shade);
        return;
    }

    Corner clipped[4];
    const auto n = clipToNearDepth (context, corners, clipped);
    for (int i = 2; i < n; ++i)
        fillTriangle (context, clipped[0], clipped[i - 1], clipped[i], triangle, shade);
}

void rasterizeTriangle (SceneBuffer& buffer, const StageCamera& camera, const SceneTriangle& triangle,
                        bool showGrid, float roomSize)
{
    rasterizeTriangle (RasterContext (buffer, camera, showGrid, roomSize), triangle);
}

void copyPixelRows (const SceneBuffer& buffer, uint8_t* destination, std::ptrdiff_t lineStride) noexcept
{
    const auto width = (size_t) std::max (buffer.width, 0);
    if (buffer.pixels.size() < width * (size_t) std::max (buffer.height, 0))
        return;

    for (int y = 0; y < buffer.height; ++y)
        std::memcpy (destination + (std::ptrdiff_t) y * lineStride, buffer.pixels.data() + (size_t) y * width,
                     width * sizeof (uint32_t));
}
} // namespace velmora
