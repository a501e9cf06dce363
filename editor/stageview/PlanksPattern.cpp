#include "PlanksPattern.h"

#include <array>
#include <cstdint>
#include <cmath>

namespace velmora
{

using namespace simd;

namespace
{
// The terms that depend only on the board: its tint and where its seams across fall.
// The floor spans boards 0 to 65; a margin covers the rest of any plausible surface.
constexpr int kFirstBoard = -64;
constexpr int kBoardCount = 256;

float boardTint (float board) noexcept { return 0.96f + 0.045f * std::sin (13.7f * board); }
float boardOffset (float board) noexcept { return std::fmod (1.34f * board, 3.8f); }

struct BoardTable
{
    BoardTable() noexcept
    {
        for (int i = 0; i < kBoardCount; ++i)
        {
            const auto board = (float) (i + kFirstBoard);
            tint[(size_t) i] = boardTint (board);
            offset[(size_t) i] = boardOffset (board);
        }
    }

    std::array<float, kBoardCount> tint {}, offset {};
};

const BoardTable& boardTable() noexcept
{
    static const BoardTable table;
    return table;
}

// Darker towards a seam, measured in pixels from it.
F4 seamShade (F4 position, float period, F4 pixelsPerMetre, float atSeam, float gain) noexcept
{
    const auto u = remainder (position, period);
    const auto distance = _mm_mul_ps (_mm_min_ps (_mm_sub_ps (splat (period), u), u), pixelsPerMetre);
    return _mm_add_ps (splat (atSeam), _mm_mul_ps (splat (gain), clamp01 (distance)));
}
} // namespace

GridFootprint gridFootprint (const StageCamera& camera, const ViewBasis& basis, const SceneTriangle& triangle) noexcept
{
    // The point under a pixel moves by (l / s) (r - (P - E) n.r / h) per pixel
    // to the right and by -(l / s) (u - (P - E) n.u / h) per pixel down, for a
    // plane of normal n at h = n.(a - E) from the eye E, view depth l and
    // s = viewHeight * 1.25 pixels per unit of l. Seen from straight above
    // every ray has the direction f: (L / s) (r - f n.r / n.f) and
    // -(L / s) (u - f n.u / n.f), at the camera's distance L.
    const auto n = cross (triangle.b - triangle.a, triangle.c - triangle.a);
    const auto s = (float) camera.viewHeight * 1.25f;
    const auto& e = basis.eye;
    const auto& r = basis.right;
    const auto& u = basis.up;
    const auto& f = basis.forward;

    GridFootprint g;
    if (camera.topView)
    {
        const auto nf = dot (n, f);
        const auto kr = dot (n, r) / nf, ku = dot (n, u) / nf;
        if (! (std::isfinite (kr) && std::isfinite (ku)) || std::fabs (nf) < 1.0e-6f * length (n))
            return {};
        g.constant = camera.distance / s;
        g.ax0 = r.x - f.x * kr;
        g.bx0 = u.x - f.x * ku;
        g.az0 = r.z - f.z * kr;
        g.bz0 = u.z - f.z * ku;
        return g;
    }

    const auto h = dot (n, triangle.a - e);
    const auto kr = dot (n, r) / h, ku = dot (n, u) / h;
    if (! (std::isfinite (kr) && std::isfinite (ku)) || std::fabs (h) < 1.0e-6f * length (n))
        return {};
    g.perDepth = 1.0f / s;
    g.ax0 = r.x + e.x * kr;
    g.ax1 = -kr;
    g.bx0 = u.x + e.x * ku;
    g.bx1 = -ku;
    g.az0 = r.z + e.z * kr;
    g.az1 = -kr;
    g.bz0 = u.z + e.z * ku;
    g.bz1 = -ku;
    return g;
}

PlanksPattern::PlanksPattern (Vec3 lit, int viewHeight, bool grid, float roomSize, const GridFootprint& lines) noexcept
    : litRed (splat (lit.x)), litGreen (splat (lit.y)), litBlue (splat (lit.z)),
      footprintScale (splat ((float) viewHeight * 1.25f)),
      gridAcross (splat (roomSize)), gridAlong (splat (roomSize * 25.0f - 6.0f)),
      halfAcross (splat (kGridHalfWidthInPixels * std::fabs (roomSize))),
      halfAlong (splat (kGridHalfWidthInPixels * std::fabs (roomSize * 25.0f - 6.0f) / 19.0f)),
      footprint (lines),
      showGrid (grid)
{
}

namespace
{
// Metres of one world axis per pixel at p (see GridFootprint).
F4 metresPerPixel (F4 scale, F4 p, float a0, float a1, float b0, float b1) noexcept
{
    const auto a = _mm_add_ps (splat (a0), _mm_mul_ps (splat (a1), p));
    const auto b = _mm_add_ps (splat (b0), _mm_mul_ps (splat (b1), p));
    return _mm_mul_ps (scale, _mm_sqrt_ps (_mm_add_ps (_mm_mul_ps (a, a), _mm_mul_ps (b, b))));
}

F4 halfLineWidth (F4 metres, F4 halfPerMetre) noexcept
{
    return _mm_min_ps (_mm_max_ps (_mm_mul_ps (metres, halfPerMetre), splat (kGridMinHalfWidth)), splat (kGridMaxHalfWidth));
}
} // namespace

I4 PlanksPattern::shade (F4 x, F4 z, F4 depth) const noexcept
{
    const auto board = floor (_mm_div_ps (_mm_add_ps (x, splat (10.5f)), splat (0.32f)));
    // One over the world length of a pixel, which is at least 6 mm.
    const auto pixelsPerMetre = _mm_min_ps (_mm_div_ps (footprintScale, depth), splat (1.0f / 0.006f));

    // The board's own terms from the table, or worked out for a board beyond it.
    alignas (16) float tint[4], offset[4];
    alignas (16) int32_t index[4];
    const auto& table = boardTable();
    const auto indices = _mm_sub_epi32 (_mm_cvttps_epi32 (board), _mm_set1_epi32 (kFirstBoard));
    const auto outside = _mm_or_si128 (_mm_cmplt_epi32 (indices, _mm_setzero_si128()),
                                       _mm_cmpgt_epi32 (indices, _mm_set1_epi32 (kBoardCount - 1)));
    _mm_store_si128 (reinterpret_cast<__m128i*> (index), indices);
    if (_mm_movemask_epi8 (outside) == 0)
    {
        for (int k = 0; k < 4; ++k)
        {
            tint[k] = table.tint[(size_t) index[k]];
            offset[k] = table.offset[(size_t) index[k]];
        }
    }
    else
    {
        alignas (16) float boards[4];
        _mm_store_ps (boards, board);
        for (int k = 0; k < 4; ++k)
        {
            tint[k] = boardTint (boards[k]);
            offset[k] = boardOffset (boards[k]);
        }
    }

    const auto seamX = seamShade (_mm_add_ps (x, splat (100.5f)), 0.32f, pixelsPerMetre, 0.83f, 0.17f);
    const auto seamZ = seamShade (_mm_add_ps (_mm_load_ps (offset), _mm_add_ps (z, splat (100.0f))), 3.8f, pixelsPerMetre, 0.91f, 0.09f);
    const auto edge = _mm_mul_ps (_mm_sub_ps (splat (10.5f), abs (x)), splat (0.8f));
    const auto edgeShade = _mm_add_ps (splat (0.9f), _mm_mul_ps (splat (0.1f), clamp01 (edge)));

    const auto waves = _mm_add_ps (_mm_mul_ps (splat (2.0f), sin (_mm_mul_ps (splat (1.9f), z))), _mm_mul_ps (splat (38.0f), x));
    const auto grain = _mm_add_ps (_mm_mul_ps (splat (0.012f), sin (waves)),
                                   _mm_mul_ps (splat (0.008f), sin (_mm_add_ps (_mm_mul_ps (splat (0.8f), z), _mm_mul_ps (splat (79.0f), x)))));
    const auto shade = _mm_add_ps (grain, _mm_mul_ps (_mm_mul_ps (_mm_mul_ps (_mm_load_ps (tint), seamX), seamZ), edgeShade));

    auto red = _mm_mul_ps (shade, litRed);
    auto green = _mm_mul_ps (shade, litGreen);
    auto blue = _mm_mul_ps (shade, litBlue);

    if (showGrid)
    {
        // Lines on the room's real metres, across and in depth, each about a
        // pixel wide however far and however slanted the floor is seen: a line
        // narrower than a pixel falls between pixel centres or not by chance.
        const auto across = _mm_mul_ps (x, gridAcross);
        const auto along = _mm_div_ps (_mm_mul_ps (gridAlong, _mm_add_ps (z, splat (9.0f))), splat (19.0f));
        const auto& g = footprint;
        const auto scale = _mm_add_ps (_mm_mul_ps (depth, splat (g.perDepth)), splat (g.constant));
        const auto widthAcross = halfLineWidth (metresPerPixel (scale, x, g.ax0, g.ax1, g.bx0, g.bx1), halfAcross);
        const auto widthAlong = halfLineWidth (metresPerPixel (scale, z, g.az0, g.az1, g.bz0, g.bz1), halfAlong);
        const auto onLine = _mm_or_ps (_mm_cmple_ps (distanceToInteger (across), widthAcross),
                                       _mm_cmple_ps (distanceToInteger (along), widthAlong));
        red = select (onLine, _mm_add_ps (_mm_mul_ps (red, splat (kGridKeep)), splat (kGridLine.x)), red);
        green = select (onLine, _mm_add_ps (_mm_mul_ps (green, splat (kGridKeep)), splat (kGridLine.y)), green);
        blue = select (onLine, _mm_add_ps (_mm_mul_ps (blue, splat (kGridKeep)), splat (kGridLine.z)), blue);
    }

    const auto dx = _mm_add_ps (x, splat (2.0f)), dz = _mm_sub_ps (z, splat (3.0f));
    const auto reach = _mm_mul_ps (_mm_add_ps (_mm_mul_ps (dx, dx), _mm_mul_ps (dz, dz)), splat (-1.0f / 70.0f));
    const auto pool = _mm_add_ps (splat (0.96f), _mm_mul_ps (splat (0.12f), expNegative (reach)));
    return packColours (_mm_mul_ps (red, pool), _mm_mul_ps (green, pool), _mm_mul_ps (blue, pool));
}

} // namespace velmora
