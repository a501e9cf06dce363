/*
 * Unit tests for the renderer's building blocks: the tone table, packColour, rasterizeTriangle and
 * copyPixelRows. Most triangle tests draw with levelCamera into a 101 x 101 buffer filled with
 * grey at infinite depth, so any pixel still grey at infinity was not drawn. Expected colours are
 * worked out again in double precision (diffuse, byteOf) and must match within one byte. The cases
 * cover each material, the depth test and the order of drawing, translucent blending, dropping of
 * degenerate or off-view triangles, cutting at the near depth 0.5, vertex order, true view depth
 * and grid lines in room metres.
 */
#include "editor/stageview/SoftwareRenderer.h"

#include "editor/stageview/MeshPrimitives.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace velmora
{
namespace
{

// The depth of an empty pixel; a drawn opaque surface lowers it.
constexpr float inf = std::numeric_limits<float>::infinity();
// Full alpha with 0x80 = 128 in each channel; the Translucent expectation below blends over this
// 128 / 255.
constexpr uint32_t grey = 0xff808080u;

struct Rgb
{
    int r, g, b;
};

Rgb bytes (uint32_t argb) { return { (int) ((argb >> 16) & 0xff), (int) ((argb >> 8) & 0xff), (int) (argb & 0xff) }; }

// Alpha must be exactly 0xff, while each colour channel may differ from the expected value by up
// to `tolerance`.
void expectBytes (uint32_t argb, Rgb expected, int tolerance = 0)
{
    const auto actual = bytes (argb);
    EXPECT_EQ (argb >> 24, 0xffu);
    EXPECT_NEAR (actual.r, expected.r, tolerance);
    EXPECT_NEAR (actual.g, expected.g, tolerance);
    EXPECT_NEAR (actual.b, expected.b, tolerance);
}

// Reference byte of a channel computed in double precision.
int byteOf (double v) { return (int) (std::clamp (v, 0.0, 1.0) * 255.0 + 0.5); }

// Builds a buffer whose storage matches width * height, which rasterizeTriangle needs before it
// writes anything (see the mismatched cases).
SceneBuffer blank (int width, int height, uint32_t fill = grey)
{
    SceneBuffer buffer;
    buffer.width = width;
    buffer.height = height;
    buffer.pixels.assign ((size_t) (width * height), fill);
    buffer.depth.assign ((size_t) (width * height), inf);
    return buffer;
}

// Eye at (0, 1, -38) looking straight along +Z; the target (0, 1, 1) lands on pixel (50, 47).
StageCamera levelCamera (int size = 101)
{
    StageCamera camera;
    camera.yaw = 0.0f;
    camera.elevation = 0.0f;
    camera.viewWidth = size;
    camera.viewHeight = size;
    return camera;
}

// 101 * 0.47 = 47.47 truncates to row 47, the same 0.47 used for the world point below.
constexpr int cx = 50, cy = 47;

// A wall at the given Z facing the level camera, covering the middle of its view.
SceneTriangle wall (float z, Vec3 colour, int material, float alpha = 1.0f)
{
    return { { -5.0f, -4.0f, z }, { 5.0f, -4.0f, z }, { 0.0f, 6.0f, z }, colour, material, alpha };
}

// Row-major index y * width + x, with no bounds check.
uint32_t pixel (const SceneBuffer& buffer, int x, int y) { return buffer.pixels[(size_t) (y * buffer.width + x)]; }
float depthAt (const SceneBuffer& buffer, int x, int y) { return buffer.depth[(size_t) (y * buffer.width + x)]; }

// Diffuse factor of the two lights for a wall facing the level camera, in double precision.
double diffuse (const SceneTriangle& t)
{
    const double mx = (t.a.x + t.b.x + t.c.x) / 3.0, my = (t.a.y + t.b.y + t.c.y) / 3.0, mz = (t.a.z + t.b.z + t.c.z) / 3.0;
    const auto towards = [&] (double x, double y, double z)
    {
        const double dx = x - mx, dy = y - my, dz = z - mz;
        return -dz / std::sqrt (dx * dx + dy * dy + dz * dz); // normal (0, 0, -1)
    };
    // For the wall at z = 1, the first light lies along (-4, 10.67, -5) with length ≈ 12.44, so
    // its cosine is 5 / 12.44 ≈ 0.402; the second light is behind the wall and adds 0. That gives
    // d ≈ 0.58 + 0.177 = 0.757.
    return 0.58 + 0.44 * std::max (0.0, towards (-4, 10, -4)) + 0.24 * std::max (0.0, towards (7, 8, 8));
}

TEST (SoftwareRenderer, ToneTable)
{
    // buildToneTable fills all 256 entries in place.
    std::array<int32_t, 256> table {};
    buildToneTable (table);
    struct Case { int index, value; };
    for (auto c : { Case { 0, 0 }, { 1, 6 }, { 16, 40 }, { 64, 102 }, { 128, 164 }, { 192, 216 }, { 240, 251 } })
        EXPECT_EQ (table[(size_t) c.index], c.value) << "T[" << c.index << "]";
    // From index 245 upward every entry saturates at 255.
    for (int i = 245; i < 256; ++i)
        EXPECT_EQ (table[(size_t) i], 255) << "T[" << i << "]";
    EXPECT_TRUE (std::is_sorted (table.begin(), table.end()));
    // toneTable() must hold exactly what buildToneTable produced.
    EXPECT_EQ (toneTable(), table);
}

TEST (SoftwareRenderer, PackColourRoundsAndClamps)
{
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    struct Case { Vec3 rgb; uint32_t argb; };
    const Case cases[] = {
        { { 0.0f, 0.0f, 0.0f }, 0xff000000u },
        { { 1.0f, 0.5f, 0.0f }, 0xffff8000u },
        { { 0.13f, 0.30f, 0.31f }, 0xff214d4fu }, // top row of the background: 33, 77, 79
        { { -2.0f, 7.0f, 1.001f }, 0xff00ffffu },
        { { nan, 0.5f, inf }, 0xff0080ffu },
    };
    for (const auto& c : cases)
        EXPECT_EQ (packColour (c.rgb), c.argb) << std::hex << c.argb;
}

TEST (SoftwareRenderer, EachMaterialAtTheCentreOfOneTriangle)
{
    const auto camera = levelCamera();
    const Vec3 colour { 0.5f, 0.4f, 0.2f };
    const auto d = diffuse (wall (1.0f, colour, Matte));

    // World point under the centre pixel, for the patterned materials.
    const double s = 101 * 1.25 / 39.0;
    // The offset of pixel centre (50.5, 47.5) from the projected target, in metres: px = 0 and py
    // = 1 - 0.03 / 3.237 ≈ 0.991.
    const double px = (cx + 0.5 - 50.5) / s, py = 1.0 - (cy + 0.5 - 101 * 0.47) / s, pz = 1.0;
    // The Slats factor at that point: 0.93 + 0.07 * 0.991 plus a ripple of at most ±0.018.
    const double slats = 0.018 * std::sin (34 * py + 3 * px + 2 * pz) + 0.93 + 0.07 * std::clamp (py, 0.0, 1.0);

    // Glossy highlight from the first light and the eye.
    const double mx = 0.0, my = -2.0 / 3.0, mz = 1.0;
    const auto unit = [] (double x, double y, double z, double (&out)[3])
    {
        const auto l = std::sqrt (x * x + y * y + z * z);
        out[0] = x / l; out[1] = y / l; out[2] = z / l;
    };
    double l1[3], v[3], h[3];
    unit (-4 - mx, 10 - my, -4 - mz, l1);
    unit (0 - mx, 1 - my, -38 - mz, v);
    // The half vector between the first light and the eye; -h[2] is its dot product with the
    // normal (0, 0, -1), and raising it to the power 26 gives the highlight.
    unit (l1[0] + v[0], l1[1] + v[1], l1[2] + v[2], h);
    const double spec = 0.46 * std::pow (std::max (0.0, -h[2]), 26.0);

    struct Case { const char* what; int material; Rgb expected; };
    const Case cases[] = {
        { "Matte", Matte, { byteOf (d * 0.5), byteOf (d * 0.4), byteOf (d * 0.2) } },
        { "unknown material shades like Matte", 42, { byteOf (d * 0.5), byteOf (d * 0.4), byteOf (d * 0.2) } },
        { "Glossy", Glossy, { byteOf (d * 0.5 + spec), byteOf (d * 0.4 + 0.87 * spec), byteOf (d * 0.2 + 0.65 * spec) } },
        { "Unlit", Unlit, { 128, 102, 51 } },
        { "Slats", Slats, { byteOf (slats * d * 0.5), byteOf (slats * d * 0.4), byteOf (slats * d * 0.2) } },
        { "Translucent", Translucent,
          { byteOf (0.5 * (128 / 255.0) + 0.5 * d * 0.5), byteOf (0.5 * (128 / 255.0) + 0.5 * d * 0.4),
            byteOf (0.5 * (128 / 255.0) + 0.5 * d * 0.2) } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto buffer = blank (101, 101);
        // Only the Translucent case uses alpha 0.5; every other material is drawn opaque.
        rasterizeTriangle (buffer, camera, wall (1.0f, colour, c.material, c.material == Translucent ? 0.5f : 1.0f),
                           false, 1.0f);
        // One byte of slack covers float against double rounding.
        expectBytes (pixel (buffer, cx, cy), c.expected, 1);

        // Opaque surfaces record their view depth; translucent ones leave it open.
        if (c.material == Translucent)
            EXPECT_EQ (depthAt (buffer, cx, cy), inf);
        else
            EXPECT_NEAR (depthAt (buffer, cx, cy), 39.0f, 1.0e-3f);

        // Pixel (0, 0) lies outside the wall's projection, so colour and depth must stay as blank
        // left them.
        EXPECT_EQ (pixel (buffer, 0, 0), grey) << "outside the triangle";
        EXPECT_EQ (depthAt (buffer, 0, 0), inf);
    }
}

TEST (SoftwareRenderer, FloorBoardsAtTheCentreOfOneTriangle)
{
    // The centre pixel of the level camera lies on X = 0, Z = 1 of the wall, 39 m away:
    // board 32, just off a seam across, well clear of the seams along, on a metre line.
    const auto camera = levelCamera();
    const Vec3 colour { 0.8f, 0.66f, 0.47f };
    const auto d = diffuse (wall (1.0f, colour, Planks));

    const double x = 0.0, z = 1.0, depth = 39.0;
    // floor(10.5 / 0.32) = floor(32.8) = 32.
    const double board = std::floor ((x + 10.5) / 0.32);
    // About 39 / 126.25 ≈ 0.309, and never below 0.006.
    const double f = std::max (depth / (101 * 1.25), 0.006);
    // u = fmod(100.5, 0.32) ≈ 0.02, close to a seam across, so its seam term is only partly
    // applied; v is shifted by the board index before taking fmod 3.8.
    const double u = std::fmod (x + 100.5, 0.32), v = std::fmod (std::fmod (1.34 * board, 3.8) + z + 100.0, 3.8);
    const auto clamp01 = [] (double t) { return std::clamp (t, 0.0, 1.0); };
    const double grain = 0.012 * std::sin (2.0 * std::sin (1.9 * z) + 38.0 * x) + 0.008 * std::sin (0.8 * z + 79.0 * x);
    // Each seam or edge term clamps its ramp to 0 to 1, so a point well clear of a seam gets the
    // full factor 1.
    const double shade = grain + (0.96 + 0.045 * std::sin (13.7 * board)) * (0.83 + 0.17 * clamp01 (std::min (0.32 - u, u) / f))
                                     * (0.91 + 0.09 * clamp01 (std::min (3.8 - v, v) / f))
                                     * (0.9 + 0.1 * clamp01 ((10.5 - std::abs (x)) * 0.8));
    // A soft brightening that peaks at x = -2, z = 3 and adds at most 0.12 on top of 0.96.
    const double pool = 0.96 + 0.12 * std::exp (-((x + 2) * (x + 2) + (z - 3) * (z - 3)) / 70.0);
    // With the grid on, the board colour drops to 40% and this line colour is added; the pool
    // factor is applied after that.
    const double gridLine[3] = { 0.07 * 0.6, 0.16 * 0.6, 0.17 * 0.6 };

    for (bool grid : { false, true })
    {
        SCOPED_TRACE (grid ? "grid" : "no grid");
        Rgb expected {};
        int* channels[3] = { &expected.r, &expected.g, &expected.b };
        const double base[3] = { colour.x, colour.y, colour.z };
        for (int i = 0; i < 3; ++i)
        {
            auto rgb = shade * d * base[i];
            if (grid)
                rgb = rgb * 0.4 + gridLine[i];
            *channels[i] = byteOf (rgb * pool);
        }

        auto buffer = blank (101, 101);
        rasterizeTriangle (buffer, camera, wall (1.0f, colour, Planks), grid, 1.0f);
        expectBytes (pixel (buffer, cx, cy), expected, 1);
    }
}

TEST (SoftwareRenderer, NearerOpaqueSurfaceWinsInEitherOrder)
{
    const auto camera = levelCamera();
    // Both walls are Unlit, so the bytes are exactly the colours: red 0xffff0000 and green
    // 0xff00ff00.
    const auto nearer = wall (1.0f, { 1, 0, 0 }, Unlit);
    const auto farther = wall (3.0f, { 0, 1, 0 }, Unlit);

    for (bool nearFirst : { true, false })
    {
        SCOPED_TRACE (nearFirst ? "near first" : "far first");
        auto buffer = blank (101, 101);
        rasterizeTriangle (buffer, camera, nearFirst ? nearer : farther, false, 1.0f);
        rasterizeTriangle (buffer, camera, nearFirst ? farther : nearer, false, 1.0f);
        // The red wall at z = 1 is 39 m from the eye, nearer than the green at 41 m, whichever is
        // drawn first.
        EXPECT_EQ (pixel (buffer, cx, cy), 0xffff0000u);
        EXPECT_NEAR (depthAt (buffer, cx, cy), 39.0f, 1.0e-3f);
    }

    // At exactly the stored depth the earlier surface stays.
    auto buffer = blank (101, 101);
    rasterizeTriangle (buffer, camera, nearer, false, 1.0f);
    // A blue wall at the same depth as the red does not replace it, so the depth test needs a
    // strictly nearer value.
    rasterizeTriangle (buffer, camera, wall (1.0f, { 0, 0, 1 }, Unlit), false, 1.0f);
    EXPECT_EQ (pixel (buffer, cx, cy), 0xffff0000u);
}

TEST (SoftwareRenderer, TranslucentLayersBlendBehindTheDepthBias)
{
    const auto camera = levelCamera();
    // A black layer at alpha 0.25 multiplies what lies beneath it by 0.75.
    const auto shade = [] (float z) { return wall (z, { 0, 0, 0 }, Translucent, 0.25f); };

    struct Case { const char* what; float layerZ; int layers; bool blended; };
    const Case cases[] = {
        { "in front", 0.5f, 1, true },
        { "0.001 behind the opaque wall", 1.001f, 1, true },
        { "0.01 behind the opaque wall", 1.01f, 1, false },
        { "two layers darken twice", 0.5f, 2, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto buffer = blank (101, 101);
        rasterizeTriangle (buffer, camera, wall (1.0f, { 1, 1, 1 }, Unlit), false, 1.0f);
        for (int i = 0; i < c.layers; ++i)
            rasterizeTriangle (buffer, camera, shade (c.layerZ), false, 1.0f);

        // One layer gives byteOf(0.75) = 191, two give byteOf(0.5625) = 143, and a hidden layer
        // leaves the white at 255.
        const auto expected = c.blended ? byteOf (std::pow (0.75, c.layers)) : 255;
        expectBytes (pixel (buffer, cx, cy), { expected, expected, expected }, 1);
        EXPECT_NEAR (depthAt (buffer, cx, cy), 39.0f, 1.0e-3f) << "translucent layers write no depth";
    }
}

TEST (SoftwareRenderer, DroppedTrianglesLeaveTheBufferUntouched)
{
    const auto camera = levelCamera();
    const Vec3 red { 1, 0, 0 };
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    struct Case { const char* what; SceneTriangle triangle; };
    const Case cases[] = {
        { "wholly behind the eye", { { -5, -4, -50 }, { 5, -4, -50 }, { 0, 6, -50 }, red, Unlit, 1 } },
        { "wholly nearer than the cut", { { -0.1f, 0.9f, -37.6f }, { 0.1f, 0.9f, -37.6f }, { 0, 1.1f, -37.6f }, red, Unlit, 1 } },
        { "off to the right", { { 40, -4, 1 }, { 50, -4, 1 }, { 45, 6, 1 }, red, Unlit, 1 } },
        { "above the view", { { -5, 40, 1 }, { 5, 40, 1 }, { 0, 50, 1 }, red, Unlit, 1 } },
        { "sliver", { { -5, 1, 1 }, { 5, 1, 1 }, { 0, 1, 1 }, red, Unlit, 1 } },
        { "all vertices equal", { { 0, 1, 1 }, { 0, 1, 1 }, { 0, 1, 1 }, red, Matte, 1 } },
        { "NaN vertex", { { -5, -4, 1 }, { nan, -4, 1 }, { 0, 6, 1 }, red, Planks, 1 } },
        { "infinite vertex", { { -5, -4, 1 }, { inf, -4, 1 }, { 0, 6, 1 }, red, Matte, 1 } },
        { "beyond float range on screen", { { -3.0e38f, -4, 1 }, { 3.0e38f, -4, 1 }, { 0, 3.0e38f, 1 }, red, Matte, 1 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto buffer = blank (101, 101);
        // The grid is on, so the Planks case also goes through the grid path.
        rasterizeTriangle (buffer, camera, c.triangle, true, 1.0f);
        EXPECT_TRUE (std::all_of (buffer.pixels.begin(), buffer.pixels.end(), [] (uint32_t p) { return p == grey; }));
        EXPECT_TRUE (std::all_of (buffer.depth.begin(), buffer.depth.end(), [] (float v) { return v == inf; }));
    }

    // Just in front of the cut-off the same triangle is drawn, clipped to the view.
    auto buffer = blank (101, 101);
    // The apex is at z = -37.3, which is 0.7 from the eye and beyond the cut, so the triangle is
    // drawn, clipped only by the edges of the view.
    rasterizeTriangle (buffer, camera, { { -5, -4, 1 }, { 5, -4, 1 }, { 0, 1, -37.3f }, red, Unlit, 1 }, false, 1.0f);
    EXPECT_EQ (pixel (buffer, cx, cy), 0xffff0000u);
}

TEST (SoftwareRenderer, TrianglesReachingPastTheNearDepthAreCutThere)
{
    // The level camera's eye is at Z = -38; the near depth 0.5 lies at Z = -37.5.
    // Wall corners at Z = 1 project below the centre; the cut part is drawn where
    // the whole triangle would be, and no pixel is nearer than the cut.
    const auto camera = levelCamera();
    const Vec3 red { 1, 0, 0 };
    struct Case { const char* what; SceneTriangle triangle; int x, y; };
    const Case cases[] = {
        { "one vertex 0.49 in front of the eye", { { -5, -4, 1 }, { 5, -4, 1 }, { 0, 1, -37.51f }, red, Unlit, 1 }, cx, 55 },
        { "one vertex behind the eye", { { -5, -4, 1 }, { 5, -4, 1 }, { 0, 1, -60 }, red, Unlit, 1 }, cx, 90 },
        { "two vertices behind the eye", { { 0, -4, 1 }, { -4, -4, -60 }, { 4, -4, -60 }, red, Unlit, 1 }, cx, 90 },
        { "floor under the eye", { { -10, -1, -60 }, { 10, -1, -60 }, { 0, -1, 10 }, red, Planks, 1 }, cx, 98 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto buffer = blank (101, 101);
        rasterizeTriangle (buffer, camera, c.triangle, true, 1.0f);

        EXPECT_NE (pixel (buffer, c.x, c.y), grey);
        if (c.triangle.material == Unlit)
            EXPECT_EQ (pixel (buffer, c.x, c.y), 0xffff0000u);
        // Any depth written must not be nearer than the cut at 0.5.
        for (auto d : buffer.depth)
            if (d != inf)
                ASSERT_GE (d, 0.5f);
    }

    // The cut leaves the part beyond it exactly as the whole triangle would draw it
    // there: the same triangle moved away from the eye covers every pixel it did.
    auto cut = blank (101, 101);
    auto whole = blank (101, 101);
    // The two triangles differ only in the apex z (-37.51 against -37.3); rows 60 to 100 are
    // compared pixel by pixel.
    rasterizeTriangle (cut, camera, { { -5, -4, 1 }, { 5, -4, 1 }, { 0, 1, -37.51f }, red, Unlit, 1 }, false, 1.0f);
    rasterizeTriangle (whole, camera, { { -5, -4, 1 }, { 5, -4, 1 }, { 0, 1, -37.3f }, red, Unlit, 1 }, false, 1.0f);
    for (int y = 60; y < 101; ++y)
        for (int x = 0; x < 101; ++x)
            EXPECT_EQ (pixel (cut, x, y), pixel (whole, x, y)) << x << ", " << y;
}

TEST (SoftwareRenderer, HugeTrianglesAreClippedToTheView)
{
    const auto camera = levelCamera();
    struct Case { const char* what; SceneTriangle triangle; };
    const Case cases[] = {
        { "kilometres wide", { { -1.0e4f, -1.0e4f, 2 }, { 1.0e4f, -1.0e4f, 2 }, { 0, 1.0e4f, 2 }, { 0, 0, 1 }, Slats, 1 } },
        { "very far and wide", { { -1.0e20f, -1.0e20f, 1.0e15f }, { 1.0e20f, -1.0e20f, 1.0e15f }, { 0, 1.0e20f, 1.0e15f }, { 0, 0, 1 }, Matte, 1 } },
        { "reaching close to the eye", { { -1.0e3f, -1, -37 }, { 1.0e3f, -1, -37 }, { 0, 3, 5.0e3f }, { 0, 0, 1 }, Planks, 1 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto buffer = blank (101, 101);
        // Extreme coordinates must leave the buffer at its size and write no NaN depth.
        rasterizeTriangle (buffer, camera, c.triangle, true, 1.0f);
        EXPECT_EQ (buffer.pixels.size(), 101u * 101u);
        for (auto v : buffer.depth)
            EXPECT_FALSE (std::isnan (v));
    }

    // A buffer whose storage does not match its size is left alone.
    SceneBuffer mismatched;
    // The buffer claims 50 x 50 but stores 10 pixels, so rasterizeTriangle must write nothing into
    // it.
    mismatched.width = 50;
    mismatched.height = 50;
    mismatched.pixels.assign (10, grey);
    mismatched.depth.assign (10, inf);
    rasterizeTriangle (mismatched, camera, wall (1.0f, { 1, 0, 0 }, Unlit), false, 1.0f);
    EXPECT_EQ (mismatched.pixels, std::vector<uint32_t> (10, grey));
}

TEST (SoftwareRenderer, VertexOrderDoesNotChangeThePicture)
{
    const StageCamera camera;
    TriangleList list;
    // A box, a 6 by 8 ellipsoid and two floor triangles give Glossy, Slats and Planks surfaces.
    addBox (list, { -2, 0, -1 }, { 2, 1.5f, 3 }, { 0.6f, 0.3f, 0.2f }, Glossy);
    addEllipsoid (list, { 3, 1, 0 }, { 1, 1, 1 }, { 0.2f, 0.5f, 0.3f }, Slats, 6, 8);
    appendTriangle (list, { -10, 0, -9 }, { 10, 0, -9 }, { 10, 0, 10 }, { 0.8f, 0.66f, 0.47f }, Planks, 1.0f);
    appendTriangle (list, { -10, 0, -9 }, { 10, 0, 10 }, { -10, 0, 10 }, { 0.8f, 0.66f, 0.47f }, Planks, 1.0f);

    auto small = camera;
    small.viewWidth = 221;
    small.viewHeight = 171;
    // Forward and reversed, each with and without the metre grid.
    const auto render = [&] (bool reversed, bool grid)
    {
        auto buffer = blank (small.viewWidth, small.viewHeight);
        for (const auto& t : list)
        {
            auto drawn = t;
            // Swapping b and c reverses the winding of every triangle.
            if (reversed)
                std::swap (drawn.b, drawn.c);
            // A room scale of 1.3 moves the metre lines off whole stage metres.
            rasterizeTriangle (buffer, small, drawn, grid, 1.3f);
        }
        return buffer;
    };
    const auto forward = render (false, true), reversed = render (true, true);
    const auto forwardPlain = render (false, false), reversedPlain = render (true, false);

    // Pixels count as equal when every channel is within one byte.
    const auto near = [] (uint32_t p, uint32_t q)
    {
        const auto a = bytes (p), b = bytes (q);
        return std::abs (a.r - b.r) <= 1 && std::abs (a.g - b.g) <= 1 && std::abs (a.b - b.b) <= 1;
    };
    // The point under a pixel is worked out from the corners in their order; a
    // pixel centre on the very edge of a metre line may fall on either side of it.
    int differing = 0, lineEdges = 0, linePixels = 0;
    for (size_t i = 0; i < forward.pixels.size(); ++i)
    {
        // A pixel lies on a line when the grid changes it in that render.
        const auto forwardOnLine = ! near (forward.pixels[i], forwardPlain.pixels[i]);
        const auto reversedOnLine = ! near (reversed.pixels[i], reversedPlain.pixels[i]);
        linePixels += forwardOnLine ? 1 : 0;
        if (near (forward.pixels[i], reversed.pixels[i]))
            continue;
        // Only a mismatch caused by the grid alone counts as a line edge, since the two plain
        // renders agree there; any other mismatch fails the test.
        if (forwardOnLine != reversedOnLine && near (forwardPlain.pixels[i], reversedPlain.pixels[i]))
            ++lineEdges;
        else
            ++differing;
    }
    EXPECT_EQ (differing, 0);
    EXPECT_GT (linePixels, 500);
    // Line edges may be at most 1% of the line pixels.
    EXPECT_LE (lineEdges * 100, linePixels) << lineEdges << " of " << linePixels << " metre-line pixels";
}

TEST (SoftwareRenderer, PerspectiveDepthIsTheTrueDistanceAlongTheView)
{
    const StageCamera camera;
    auto buffer = blank (camera.viewWidth, camera.viewHeight);
    // A floor triangle in the plane y = 0.
    rasterizeTriangle (buffer, camera, { { -10, 0, -9 }, { 10, 0, -9 }, { 0, 0, 10 }, { 1, 1, 1 }, Matte, 1 }, false, 1.0f);

    for (auto [x, y] : { std::pair { 442, 322 }, { 300, 500 }, { 520, 420 }, { 442, 450 } })
    {
        SCOPED_TRACE (testing::Message() << x << ", " << y);
        Vec3 floor;
        // The floor point under each pixel centre (x + 0.5, y + 0.5), projected back, gives the
        // expected depth, checked within a relative error of 1e-4.
        ASSERT_TRUE (unprojectToPlane (camera, (float) x + 0.5f, (float) y + 0.5f, 0.0f, floor));
        const auto expected = projectToScreen (camera, floor).depth;
        EXPECT_NEAR (depthAt (buffer, x, y), expected, expected * 1.0e-4f);
    }
}

TEST (SoftwareRenderer, FloorGridFollowsTheRoomMetres)
{
    // Top view from 5 m: 25.25 pixels per metre, X = 0 under column 50, X = 0.792 under column 70.
    auto camera = levelCamera();
    camera.topView = true;
    camera.distance = 5.0f;
    // A floor triangle large enough to fill the 101 x 101 top view.
    const SceneTriangle floor { { -10, 0, -10 }, { 10, 0, -10 }, { 0, 0, 10 }, { 0.8f, 0.66f, 0.47f }, Planks, 1 };
    const int row = 20; // Z about 2.07, clear of the depth lines at both room scales

    const auto render = [&] (bool grid, float roomSize)
    {
        auto buffer = blank (101, 101);
        rasterizeTriangle (buffer, camera, floor, grid, roomSize);
        return buffer;
    };
    // The grid is off, so the room scale has no effect on this reference.
    const auto off = render (false, 1.2625f);
    const auto metre = render (true, 1.0f);
    const auto scaled = render (true, 1.2625f);

    // Centre line at X = 0 at any scale; the first metre line across lands on column 70 only
    // when one stage metre is 1.2625 room metres.
    EXPECT_NE (pixel (metre, 50, row), pixel (off, 50, row));
    EXPECT_NE (pixel (scaled, 50, row), pixel (off, 50, row));
    // Column 70 lies 20 / 25.25 ≈ 0.792 stage metres from the centre, and 0.792 * 1.2625 ≈ 1.0, so
    // only the scaled render draws a line there.
    EXPECT_EQ (pixel (metre, 70, row), pixel (off, 70, row));
    EXPECT_NE (pixel (scaled, 70, row), pixel (off, 70, row));

    // The boards keep the wood's hue, shaded around the lit colour.
    const auto wood = bytes (pixel (off, 60, row));
    // The lit boards keep the order r > g > b of the base colour 0.8, 0.66, 0.47.
    EXPECT_GT (wood.r, wood.g);
    EXPECT_GT (wood.g, wood.b);
}

TEST (SoftwareRenderer, PixelRowsAreCopiedWholeIntoStridedMemory)
{
    SceneBuffer buffer;
    buffer.width = 3;
    buffer.height = 2;
    buffer.pixels = { 0xff010203u, 0xff040506u, 0xff070809u, 0xff0a0b0cu, 0xff0d0e0fu, 0xff101112u };

    // Rows 16 bytes apart: the fourth word of each row is padding and stays as it was.
    std::vector<uint32_t> memory (8, 0xdeadbeefu);
    // A stride of 16 bytes is four words per row, while each row holds three pixels.
    copyPixelRows (buffer, reinterpret_cast<uint8_t*> (memory.data()), 16);
    EXPECT_EQ (memory, (std::vector<uint32_t> { 0xff010203u, 0xff040506u, 0xff070809u, 0xdeadbeefu,
                                                0xff0a0b0cu, 0xff0d0e0fu, 0xff101112u, 0xdeadbeefu }));

    // The first byte in memory is blue, as in an ARGB image on this machine.
    EXPECT_EQ (reinterpret_cast<const uint8_t*> (memory.data())[0], 0x03);

    // A buffer whose storage does not match its size writes nothing.
    buffer.pixels.resize (4);
    std::vector<uint32_t> untouched (8, 0u);
    copyPixelRows (buffer, reinterpret_cast<uint8_t*> (untouched.data()), 16);
    EXPECT_EQ (untouched, std::vector<uint32_t> (8, 0u));
}

} // namespace
} // namespace velmora
