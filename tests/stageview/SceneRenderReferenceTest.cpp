// The renderer's pictures against the pixel-by-pixel rasterizer it replaced:
// the floor may move by at most 2 levels per channel on at most 1% of its
// pixels, every other surface and every depth stays exactly as it was.

#include "ReferenceSceneRenderer.h"

#include "editor/stageview/InstrumentModels.h"
#include "editor/stageview/VenueGeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace velmora
{
namespace
{

// Scales the 884 by 686 base view by q, so q = 0.75 gives 663 by 514 after truncation; the pan is
// scaled too, so it keeps the same share of the view.
StageCamera atQuality (StageCamera camera, float q)
{
    camera.viewWidth = (int) (q * 884.0f);
    camera.viewHeight = (int) (q * 686.0f);
    camera.panX *= q;
    camera.panY *= q;
    return camera;
}

// Both buffers at the camera's size, background colour and nothing drawn.
void clearToBackground (const StageCamera& camera, SceneBuffer& actual, SceneBuffer& expected)
{
    // Both buffers start identical, with one colour and infinite depth, so triangles drawn into
    // each one alone can be compared pixel by pixel.
    for (auto* b : { &actual, &expected })
    {
        b->width = camera.viewWidth;
        b->height = camera.viewHeight;
        b->pixels.assign ((size_t) (b->width * b->height), 0xff204060u);
        b->depth.assign (b->pixels.size(), std::numeric_limits<float>::infinity());
    }
}

// The twelve sections of the default layout and the microphone, plus extra
// sources with sound fields when asked.
std::vector<StageItem> orchestra (bool fields = false)
{
    // Each row places one item across and in depth, with an artwork index and an ARGB colour.
    struct Row { float x, depth; int artwork; uint32_t colour; };
    const Row rows[] = {
        { -0.65f, 0.22f, 0, 0xffc8794e }, { -0.27f, 0.28f, 0, 0xffc8794e }, { 0.18f, 0.27f, 1, 0xffc8794e },
        { 0.61f, 0.22f, 2, 0xffc8794e },  { 0.76f, 0.49f, 3, 0xffc8794e },  { -0.34f, 0.54f, 4, 0xff409a87 },
        { 0.02f, 0.55f, 5, 0xff409a87 },  { 0.34f, 0.56f, 6, 0xff409a87 },  { -0.6f, 0.74f, 8, 0xff9973ad },
        { -0.05f, 0.76f, 9, 0xff9973ad }, { 0.46f, 0.76f, 10, 0xff9973ad }, { 0.0f, 0.94f, 11, 0xffbd9448 },
        { -0.9f, 0.9f, 12, 0xff528eae },  { 0.9f, 0.95f, 13, 0xff528eae },  { -0.9f, 0.4f, 14, 0xff409a87 },
        { 0.95f, 0.1f, 15, 0xffbd9448 },
    };

    std::vector<StageItem> items;
    for (const auto& row : rows)
    {
        // Without fields only the first 12 rows are used; with fields all 16. The microphone is
        // appended either way, giving 13 or 17 items.
        if (! fields && items.size() == 12)
            break;
        StageItem item;
        item.x = row.x;
        item.depth = row.depth;
        item.artwork = row.artwork;
        item.colour = row.colour;
        // Yaw follows the horizontal place, so x = -0.65 turns the item by -26.
        item.yaw = 40.0f * row.x;
        item.pitch = row.artwork == 12 ? 8.0f : 0.0f;
        item.height = row.artwork == 14 ? 2.3f : 1.2f;
        // The second item is selected and the first assigned, so both highlight states appear in
        // the pictures.
        item.selected = items.size() == 1;
        item.assigned = items.empty();
        item.showField = fields;
        items.push_back (item);
    }

    StageItem microphone;
    microphone.depth = -1.0f / 19.0f;
    microphone.height = 1.5f;
    microphone.artwork = kMainMicrophoneArtwork;
    items.push_back (microphone);
    return items;
}

struct Comparison
{
    // Floor pixels are counted apart from the rest because only they may differ; depths are
    // counted over every pixel.
    size_t floorPixels = 0, floorDiffering = 0, otherDiffering = 0, depthsDiffering = 0;
    int largestFloorStep = 0;
};

int largestStep (uint32_t a, uint32_t b)
{
    // Largest absolute difference over red, green and blue, with alpha ignored: 0xff102030 against
    // 0xff112032 gives max (1, 0, 2) = 2.
    int step = 0;
    for (int shift : { 16, 8, 0 })
        step = std::max (step, std::abs ((int) ((a >> shift) & 0xffu) - (int) ((b >> shift) & 0xffu)));
    return step;
}

// The reference's floor mask decides the category of each pixel. actual and floor must be at least
// as long as expected, since both are indexed up to its size.
Comparison compare (const SceneBuffer& actual, const SceneBuffer& expected, const std::vector<bool>& floor)
{
    Comparison c;
    for (size_t i = 0; i < expected.pixels.size(); ++i)
    {
        const auto step = largestStep (actual.pixels[i], expected.pixels[i]);
        if (floor[i])
        {
            ++c.floorPixels;
            c.floorDiffering += step > 0 ? 1 : 0;
            c.largestFloorStep = std::max (c.largestFloorStep, step);
        }
        else
        {
            c.otherDiffering += step > 0 ? 1 : 0;
        }
        const auto da = actual.depth[i], de = expected.depth[i];
        // Depths must match bit for bit, except that two NaNs count as equal.
        c.depthsDiffering += (da == de || (std::isnan (da) && std::isnan (de))) ? 0 : 1;
    }
    return c;
}

void expectWithinTolerance (const Comparison& c)
{

    EXPECT_EQ (c.otherDiffering, 0u) << "pixels off the floor must not change";
    EXPECT_EQ (c.depthsDiffering, 0u);
    EXPECT_LE (c.largestFloorStep, 2);
    // At most 1% of floor pixels may change: with 5000 floor pixels, 50 may differ.
    EXPECT_LE (c.floorDiffering * 100, c.floorPixels) << c.floorDiffering << " of " << c.floorPixels << " floor pixels";
}

// True when every vertex of the scene lies beyond the near depth, where both
// renderers draw the same triangles.
bool nothingReachesTheEye (const StageCamera& camera, const TriangleList& list)
{
    // Uses the same 0.5 near depth at which the reference drops a whole triangle, so a true result
    // means the reference has lost no geometry to that rule.
    const auto basis = viewBasis (camera);
    for (const auto& t : list)
        for (const auto& v : { t.a, t.b, t.c })
            if (projectToScreen (camera, basis, v).depth < 0.5f)
                return false;
    return true;
}

TEST (SceneRenderReference, PicturesMatchThePixelByPixelRenderer)
{
    StageCamera behind;
    behind.yaw = 2.9f;
    StageCamera top;
    top.topView = true;
    top.yaw = 0.0f;
    top.distance = 30.0f;
    StageCamera low;
    low.yaw = 0.6f;
    low.elevation = 0.3f;
    low.distance = 24.0f;
    low.panX = 40.0f;
    low.panY = -25.0f;
    StageCamera orbited;
    orbited.yaw = -1.2f;
    orbited.elevation = 1.3f;
    orbited.distance = 60.0f;

    struct Case { const char* what; StageCamera camera; float quality; int preset; bool grid; float roomSize; bool fields; };
    const Case cases[] = {
        { "default camera, idle quality", StageCamera {}, 1.5f, 1, false, 1.0f, false },
        { "default camera, idle quality, grid", StageCamera {}, 1.5f, 3, true, 1.0f, true },
        { "drag quality, Chamber Room, grid", StageCamera {}, 0.75f, 2, true, 1.4f, false },
        { "from behind, Grand Hall", behind, 0.75f, 3, true, 0.7f, true },
        { "top view", top, 0.75f, 1, true, 1.0f, true },
        { "low, turned and panned", low, 0.75f, 3, false, 1.0f, true },
        { "high and far", orbited, 0.75f, 2, true, 1.8f, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto camera = atQuality (c.camera, c.quality);
        const auto items = orchestra (c.fields);

        TriangleList list;
        buildVenueGeometry (list, camera, c.preset);
        for (const auto& item : items)
            buildInstrumentMesh (list, item);
        // Without this, the reference picture could be missing triangles near the eye, and the
        // comparison would hold the renderer to an incomplete picture.
        ASSERT_TRUE (nothingReachesTheEye (camera, list));

        SceneBuffer actual, expected;
        std::vector<bool> floor;
        // Only the reference reports the floor mask; the renderer under test is called without it.
        renderScene (actual, camera, items, c.preset, c.grid, c.roomSize);
        reference::renderScene (expected, camera, items, c.preset, c.grid, c.roomSize, &floor);
        ASSERT_EQ (actual.pixels.size(), expected.pixels.size());

        const auto comparison = compare (actual, expected, floor);
        // Requires the floor to cover more than a twentieth of the view, so the floor tolerance is
        // actually exercised.
        EXPECT_GT (comparison.floorPixels, expected.pixels.size() / 20);
        expectWithinTolerance (comparison);
    }
}

TEST (SceneRenderReference, SingleTrianglesMatchThePixelByPixelRasterizer)
{
    // Random triangles of every material, slivers and off-view ones among them,
    // drawn one over the other into a small view from two cameras.
    std::mt19937 random (20261212);
    std::uniform_real_distribution<float> coordinate (-12.0f, 12.0f), unit (0.0f, 1.0f);
    // The value 9 matches none of the special cases in the reference, so it is shaded as flat lit
    // colour.
    const int materials[] = { Matte, Planks, Glossy, Unlit, Translucent, Slats, 9 };

    for (bool topView : { false, true })
    {
        SCOPED_TRACE (topView ? "top view" : "perspective");
        StageCamera camera;
        camera.viewWidth = 173;
        camera.viewHeight = 131;
        camera.topView = topView;

        SceneBuffer actual, expected;
        clearToBackground (camera, actual, expected);
        std::vector<bool> floor (actual.pixels.size(), false);

        for (int i = 0; i < 3000; ++i)
        {
            const Vec3 a { coordinate (random), coordinate (random) * 0.3f + 2.0f, coordinate (random) };
            // Every third triangle is small, 0.2 across, so tiny coverage is tested alongside
            // large triangles.
            const auto spread = i % 3 == 0 ? 0.2f : 4.0f;
            const Vec3 b = a + Vec3 { (unit (random) - 0.5f) * spread, (unit (random) - 0.5f) * spread, (unit (random) - 0.5f) * spread };
            // Every seventh triangle puts c on the segment from a to b, so its screen area is zero
            // or near it and it tests the area cut-off.
            const Vec3 c = i % 7 == 0 ? a + (b - a) * unit (random) // a sliver
                                      : a + Vec3 { (unit (random) - 0.5f) * spread, (unit (random) - 0.5f) * spread, (unit (random) - 0.5f) * spread };
            // The index cycles through the seven materials in turn.
            const auto material = materials[(size_t) i % std::size (materials)];
            const SceneTriangle t { a, b, c, { unit (random), unit (random), unit (random) }, material, 0.3f };
            const auto grid = i % 2 == 0;

            // Both rasterizers draw the same triangles in the same order over their own previous
            // output, so translucent blending reads the same background on each side.
            rasterizeTriangle (actual, camera, t, grid, 1.2f);
            reference::rasterizeTriangle (expected, camera, t, grid, 1.2f, &floor);
        }

        expectWithinTolerance (compare (actual, expected, floor));
    }
}

TEST (SceneRenderReference, FloorStaysWhereTheCameraComesClose)
{
    // Orbited to yaw 0.785 and elevation 0.28, wheel zoom 2.6: the floor reaches
    // behind the eye, and the pixel-by-pixel renderer dropped half of it.
    StageCamera close;
    close.yaw = 0.785f;
    close.elevation = 0.28f;
    close.distance = 39.0f / 2.6f;
    const auto camera = atQuality (close, 0.75f);
    const auto items = orchestra();

    TriangleList list, beyond;
    buildVenueGeometry (list, camera, 1);
    for (const auto& item : items)
        buildInstrumentMesh (list, item);
    // Keeps only the triangles whose every vertex projects beyond the near depth, where the
    // renderer must still match the reference exactly.
    for (const auto& t : list)
        if (nothingReachesTheEye (camera, { t }))
            beyond.push_back (t);
    // At least one triangle must reach past the near depth; otherwise this camera would not test
    // the close-up case.
    ASSERT_LT (beyond.size(), list.size());

    // Only the triangles reaching past the near depth change: the others draw as before.
    SceneBuffer actual, expected;
    clearToBackground (camera, actual, expected);
    std::vector<bool> floor (actual.pixels.size(), false);
    const RasterContext context (actual, camera, true, 1.0f);
    // Opaque triangles are drawn before translucent ones, in the same order the reference's
    // renderScene uses.
    for (bool translucentPass : { false, true })
        for (const auto& t : beyond)
            if ((t.material == Translucent) == translucentPass)
            {
                rasterizeTriangle (context, t);
                reference::rasterizeTriangle (expected, camera, t, true, 1.0f, &floor);
            }
    expectWithinTolerance (compare (actual, expected, floor));

    // The whole scene: the bottom quarter of the view shows the floor, not the background.
    auto offView = camera;
    // A huge pan is used to make a picture of background alone, to compare the real renders
    // against.
    offView.panX = 1.0e6f;
    SceneBuffer background, now, before;
    renderScene (background, offView, {}, 1, true, 1.0f);
    renderScene (now, camera, items, 1, true, 1.0f);
    reference::renderScene (before, camera, items, 1, true, 1.0f);

    const auto backgroundShown = [&] (const SceneBuffer& b)
    {
        size_t count = 0;
        // Pixels are stored row by row, so the last quarter of the indices is the bottom quarter
        // of the view.
        for (size_t i = b.pixels.size() * 3 / 4; i < b.pixels.size(); ++i)
            count += b.pixels[i] == background.pixels[i] ? 1 : 0;
        return count;
    };
    const auto quarter = now.pixels.size() / 4;
    // The reference leaves more than half of the bottom quarter as background, while the renderer
    // must cover all of it.
    EXPECT_GT (backgroundShown (before), quarter / 2) << "the fault this guards against";
    EXPECT_EQ (backgroundShown (now), 0u);
}

} // namespace
} // namespace velmora
