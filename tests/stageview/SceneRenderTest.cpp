/*
 * Tests for renderScene, which draws a whole stage view into a SceneBuffer. The helpers build a
 * StageCamera, call renderScene into a new buffer and return it. Each test compares buffers:
 * against a view with everything panned out of sight (only the background gradient), between grid
 * on and off, between room scales, or between a render that starts from a kept VenueLayer and a
 * fresh one. The checks cover buffer size against view size, full alpha, depth that stays infinite
 * where nothing is drawn and is at least 0.5 where it is finite, grid spacing in room metres, and
 * NaN, infinite or huge inputs.
 */
#include "editor/stageview/SoftwareRenderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace velmora
{
namespace
{

// Colour channels of one packed pixel, held as signed ints so the tests can subtract them without
// unsigned wrap-around.
struct Rgb
{
    int r, g, b;
};

// Reads 0xAARRGGBB by shifting 16, 8 and 0 bits, so 0xff214d4f gives 33, 77, 79; the alpha byte is
// dropped here and checked on its own.
Rgb bytes (uint32_t argb) { return { (int) ((argb >> 16) & 0xff), (int) ((argb >> 8) & 0xff), (int) (argb & 0xff) }; }

// 663 x 514 is the default 884 x 686 view times 0.75, truncated (686 * 0.75 = 514.5 becomes 514),
// the same size the top-view test gets for quality 0.75; all other camera fields keep what the
// caller passed in.
StageCamera dragQuality (StageCamera camera = {})
{
    camera.viewWidth = 663;
    camera.viewHeight = 514;
    return camera;
}

// Passes no VenueLayer and starts from an empty buffer, so each call is a fresh render; the
// defaults are preset 1, grid off, room scale 1 and no items.
SceneBuffer render (const StageCamera& camera, int preset = 1, bool grid = false, float roomSize = 1.0f,
                    const std::vector<StageItem>& items = {})
{
    SceneBuffer buffer;
    renderScene (buffer, camera, items, preset, grid, roomSize);
    return buffer;
}

bool allOpaque (const SceneBuffer& buffer)
{
    // The alpha byte must be 0xff in every pixel; an empty buffer passes, since all_of over an
    // empty range is true.
    return std::all_of (buffer.pixels.begin(), buffer.pixels.end(), [] (uint32_t p) { return (p >> 24) == 0xffu; });
}

// With the camera panned a million units, nothing can cover a pixel, so every pixel is the
// background. The test checks exact bytes on the top and bottom rows, that each row is a single
// colour that never gets greener further down, and that no depth was written.
TEST (SceneRender, UncoveredPixelsKeepTheToneMappedGradient)
{
    StageCamera camera;
    camera.panX = 1.0e6f; // everything lands far to the right of the view
    const auto buffer = render (camera);
    // The default camera gives an 884 x 686 buffer; ASSERT ends the test before the indexing below
    // could run past a smaller buffer.
    ASSERT_EQ (buffer.width, 884);
    ASSERT_EQ (buffer.height, 686);

    struct Case { int row; Rgb expected; };
    for (auto c : { Case { 0, { 65, 116, 118 } }, Case { 685, { 43, 82, 88 } } })
    {
        SCOPED_TRACE (c.row);
        // Left edge, middle and right edge: 883 is width - 1.
        for (int x : { 0, 441, 883 })
        {
            const auto p = buffer.pixels[(size_t) (c.row * buffer.width + x)];
            const auto b = bytes (p);
            EXPECT_EQ (p >> 24, 0xffu);
            EXPECT_EQ (b.r, c.expected.r);
            EXPECT_EQ (b.g, c.expected.g);
            EXPECT_EQ (b.b, c.expected.b);
        }
    }

    // Darker towards the bottom, one colour per row.
    for (int y = 1; y < buffer.height; ++y)
    {
        const auto above = bytes (buffer.pixels[(size_t) ((y - 1) * buffer.width)]);
        const auto here = bytes (buffer.pixels[(size_t) (y * buffer.width)]);
        // The check is not strict, so neighbouring rows may share a green level; 686 rows cannot
        // all get distinct levels within a byte range.
        EXPECT_LE (here.g, above.g);
        // The first and last pixel of each row must match, so the gradient depends only on the
        // row.
        EXPECT_EQ (buffer.pixels[(size_t) (y * buffer.width)], buffer.pixels[(size_t) (y * buffer.width + buffer.width - 1)]);
    }
    // Infinite depth everywhere shows that no surface was written.
    EXPECT_TRUE (std::all_of (buffer.depth.begin(), buffer.depth.end(), [] (float d) { return std::isinf (d); }));
}

// Each expected size is the view size with negative values clamped to zero; a zero side gives an
// empty buffer.
TEST (SceneRender, BufferFollowsTheViewSize)
{
    struct Case { int width, height, expectedWidth, expectedHeight; };
    const Case cases[] = {
        { 40, 30, 40, 30 },
        { 20, 10, 20, 10 },
        { 1326, 1029, 1326, 1029 },
        { 0, 0, 0, 0 },
        { 0, 5, 0, 5 },
        { 7, 0, 7, 0 },
        { 1, 1, 1, 1 },
        { -3, 4, 0, 4 }, // a negative size renders nothing rather than wrapping to a huge allocation
        { 5, -2, 5, 0 },
        { 13, 11, 13, 11 },
    };

    // Because the buffer is reused, a smaller view must shrink the vectors. For example, going
    // from 1326 x 1029 to 0 x 0 must leave both vectors empty, and the size checks below would
    // catch anything left over.
    SceneBuffer buffer; // reused, as the editor does
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.width << " x " << c.height);
        auto camera = StageCamera {};
        camera.viewWidth = c.width;
        camera.viewHeight = c.height;
        // Grid on and preset 1, with no items.
        renderScene (buffer, camera, {}, 1, true, 1.0f);
        EXPECT_EQ (buffer.width, c.expectedWidth);
        EXPECT_EQ (buffer.height, c.expectedHeight);
        // The vectors must hold exactly width * height entries; for zero area this is 0, and
        // allOpaque then passes on the empty vector.
        EXPECT_EQ (buffer.pixels.size(), (size_t) (c.expectedWidth * c.expectedHeight));
        EXPECT_EQ (buffer.depth.size(), buffer.pixels.size());
        EXPECT_TRUE (allOpaque (buffer));
    }
}

// From each camera and venue, over a third of the pixels must differ from the empty background and
// hold a finite depth.
TEST (SceneRender, VenueFillsTheViewFromEveryAngle)
{
    StageCamera behind;
    behind.yaw = 2.9f;
    StageCamera top;
    top.topView = true;
    top.yaw = 0.0f;
    StageCamera close;
    close.distance = 15.0f;
    close.elevation = 0.15f;
    // A close, low camera panned 40 units to the side.
    close.panX = 40.0f;

    struct Case { const char* what; StageCamera camera; int preset; };
    const Case cases[] = {
        { "initial, Scoring Stage", StageCamera {}, 1 },
        { "initial, Chamber Room", StageCamera {}, 2 },
        { "initial, Grand Hall", StageCamera {}, 3 },
        { "from behind", behind, 3 },
        { "top view", top, 1 },
        { "low and close", close, 3 },
    };

    // The reference is a view of the same size panned far off, so it shows only the gradient; any
    // pixel that differs from it is counted as covered.
    auto offView = dragQuality();
    offView.panX = 1.0e6f;
    const auto background = render (offView);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto buffer = render (dragQuality (c.camera), c.preset, true, 1.0f);
        // Both buffers must be the same size, because their pixels are compared index by index.
        ASSERT_EQ (buffer.pixels.size(), background.pixels.size());
        EXPECT_TRUE (allOpaque (buffer));

        size_t covered = 0, finiteDepths = 0;
        for (size_t i = 0; i < buffer.pixels.size(); ++i)
        {
            covered += buffer.pixels[i] != background.pixels[i] ? 1 : 0;
            const auto d = buffer.depth[i];
            // A NaN depth ends the case at once; a finite depth must not be nearer than 0.5, the
            // near depth at which triangles are cut.
            ASSERT_FALSE (std::isnan (d));
            if (std::isfinite (d))
            {
                ++finiteDepths;
                ASSERT_GE (d, 0.5f);
            }
        }
        // Integer division: at 663 x 514 = 340782 pixels, more than 113594 must be covered.
        EXPECT_GT (covered, buffer.pixels.size() / 3);
        EXPECT_GT (finiteDepths, buffer.pixels.size() / 3);
    }
}

// With the grid off, room scale 1.0 and 2.5 must give identical pixels; with the grid on, the grid
// must change the picture, and a different scale must move its lines.
TEST (SceneRender, GridOffIgnoresTheRoomScale)
{
    const auto camera = dragQuality();
    EXPECT_EQ (render (camera, 1, false, 1.0f).pixels, render (camera, 1, false, 2.5f).pixels);

    const auto plain = render (camera, 1, false, 1.0f);
    const auto grid = render (camera, 1, true, 1.0f);
    const auto wider = render (camera, 1, true, 2.5f);
    EXPECT_NE (grid.pixels, plain.pixels);
    EXPECT_NE (wider.pixels, grid.pixels) << "grid lines follow the room's real metres";
}

TEST (SceneRender, GridLinesStandOutOnEveryFloor)
{
    // The idle picture is shown at two thirds of its size, so lines are judged
    // over 3 x 3 blocks, about two window pixels square.
    StageCamera camera;
    // 1326 x 1029 is the default 884 x 686 times 1.5, the size the idle picture uses.
    camera.viewWidth = 1326;
    camera.viewHeight = 1029;

    for (int preset : { 1, 2, 3 })
    {
        SCOPED_TRACE (preset);
        const auto plain = render (camera, preset, false);
        const auto grid = render (camera, preset, true);

        double strongest = 0.0;
        int visibleBlocks = 0;
        // The loop bounds stop before any partial block; 1326 and 1029 are both multiples of 3, so
        // no pixel is skipped here.
        for (int by = 0; by + 3 <= camera.viewHeight; by += 3)
            for (int bx = 0; bx + 3 <= camera.viewWidth; bx += 3)
            {
                // sums[0] holds the plain render and sums[1] the grid render: per-channel totals
                // over the 9 pixels of the block.
                int sums[2][3] = {};
                for (int y = by; y < by + 3; ++y)
                    for (int x = bx; x < bx + 3; ++x)
                        for (int k = 0; k < 2; ++k)
                        {
                            const auto b = bytes ((k == 0 ? plain : grid).pixels[(size_t) (y * camera.viewWidth + x)]);
                            sums[k][0] += b.r;
                            sums[k][1] += b.g;
                            sums[k][2] += b.b;
                        }
                double difference = 0.0;
                for (int c = 0; c < 3; ++c)
                    difference += std::abs (sums[0][c] - sums[1][c]) / 9.0;
                strongest = std::max (strongest, difference);
                // A block counts as visible at a mean change of 40 or more.
                visibleBlocks += difference >= 40.0 ? 1 : 0;
            }

        EXPECT_GE (strongest, 90.0) << "summed levels between grid on and off";
        // At least 3000 of the 442 * 343 = 151606 blocks.
        EXPECT_GE (visibleBlocks, 3000);
    }
}

namespace
{
// The middles of the runs of pixels along one row or column where the grid
// changed the picture, and the longest run.
struct Runs
{
    // Midpoints may be halves: a run over pixels 10 to 12 has middle 11, and one over 10 to 11 has
    // middle 10.5.
    std::vector<float> middles;
    // Length in pixels of the longest run; it stays 0 when the grid changed nothing.
    int longest = 0;
};

// Steps i from `from` to `to` inclusive along row `at` (or column `at`), opening a run at the
// first changed pixel and closing it at the next unchanged one. Callers keep at, from and to - 1
// inside the buffer.
Runs gridRuns (const SceneBuffer& plain, const SceneBuffer& grid, bool alongRow, int at, int from, int to)
{
    Runs runs;
    int start = -1;
    for (int i = from; i <= to; ++i)
    {
        const auto index = (size_t) (alongRow ? at * grid.width + i : i * grid.width + at);
        // The extra step at i == to counts as unmarked, so a run that reaches the end of the range
        // is still closed and recorded.
        const bool marked = i < to && grid.pixels[index] != plain.pixels[index];
        if (marked && start < 0)
            start = i;
        if (! marked && start >= 0)
        {
            // The run covers start to i - 1; for start 100 and i 102 the middle is 100.5.
            runs.middles.push_back (0.5f * (float) (start + i - 1));
            runs.longest = std::max (runs.longest, i - start);
            start = -1;
        }
    }
    return runs;
}
} // namespace

// Seen from above, the "1 m grid" shows lines in both directions, one metre
// of the room apart, each a pixel or two wide, at both render qualities and
// any room scale: none falls between two pixel centres and goes missing.
TEST (SceneRender, TopViewGridRunsBothWaysOneMetreApart)
{
    // Quality 1.5 gives 1326 x 1029 and quality 0.75 gives 663 x 514.
    for (const float quality : { 1.5f, 0.75f })
        for (const float roomSize : { 1.0f, 1.37f })
        {
            SCOPED_TRACE (testing::Message() << "quality " << quality << ", room scale " << roomSize);
            StageCamera camera;
            camera.topView = true;
            camera.yaw = 0.0f;
            camera.viewWidth = (int) (884.0f * quality);
            camera.viewHeight = (int) (686.0f * quality);
            const auto plain = render (camera, 1, false, roomSize);
            const auto grid = render (camera, 1, true, roomSize);

            // The middle of the stage floor, 7 m either way of the target (0, 1, 1):
            // clear of the walls and of the riser along the right-hand wall.
            const auto perMetre = (float) camera.viewHeight * 1.25f / camera.distance;
            // The target lands at half the width and 0.47 of the height; at 1029 rows that is row
            // 483.
            const auto cx = (int) ((float) camera.viewWidth * 0.5f), cy = (int) ((float) camera.viewHeight * 0.47f);
            // For example, with a default distance of 39 and 1029 rows, perMetre = 1029 * 1.25 /
            // 39 ≈ 32.98, so reach ≈ 230 pixels each way.
            const auto reach = (int) (7.0f * perMetre);

            const struct
            {
                const char* lines;
                bool alongRow;
                float apart; // pixels
            } directions[] {
                { "lines across the stage, one room metre apart in x", true, perMetre / roomSize },
                { "lines in depth, one room metre apart in depth", false, perMetre * 19.0f / (roomSize * 25.0f - 6.0f) },
            };
            for (const auto& d : directions)
            {
                SCOPED_TRACE (d.lines);
                // Three rows (or columns) a third of a metre apart: at most one lies on a crossing line.
                int looked = 0;
                for (const int offset : { -1, 0, 1 })
                {
                    // The cast truncates toward zero, so offsets -1 and +1 move the same number of
                    // pixels either way of the centre.
                    const auto at = (d.alongRow ? cy : cx) + (int) ((float) offset * perMetre / 3.0f);
                    const auto centre = d.alongRow ? cx : cy;
                    const auto runs = gridRuns (plain, grid, d.alongRow, at, centre - reach, centre + reach);
                    // A run longer than 4 pixels means this row or column runs along a line of the
                    // other direction, so it is not used, and `looked` counts only the usable
                    // ones.
                    if (runs.longest > 4)
                        continue; // on a line of the other direction
                    ++looked;

                    // A 14 m span at this spacing holds about 14 lines; one fewer is accepted,
                    // because the truncation to int can round down.
                    ASSERT_GE (runs.middles.size(), (size_t) (14.0f * perMetre / d.apart) - 1) << "row or column " << at;
                    for (size_t i = 1; i < runs.middles.size(); ++i)
                        EXPECT_NEAR (runs.middles[i] - runs.middles[i - 1], d.apart, 1.01f) << "row or column " << at;
                    EXPECT_LE (runs.longest, 2) << "row or column " << at;
                }
                // At most one of the three offsets can lie on a crossing line, so at least two
                // must be used.
                EXPECT_GE (looked, 2);
            }
        }
}

// Bad floats in the camera or in items must still give a full-size, fully opaque buffer, for the
// perspective and top views and with the grid on.
TEST (SceneRender, DegenerateCamerasAndItemsRenderWithoutFault)
{
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<StageItem> items (20);
    for (size_t i = 0; i < items.size(); ++i)
    {
        // Item x values step from -1.0 to 0.9; artwork runs from -1 to 18, so it includes a
        // negative value.
        items[i].x = -1.0f + 0.1f * (float) i;
        // fmod keeps depth in [0, 1): i = 3 gives 1.11, which becomes 0.11.
        items[i].depth = std::fmod (0.37f * (float) i, 1.0f);
        items[i].artwork = (int) i - 1;
        items[i].selected = i == 3;
        items[i].showField = i % 2 == 0;
    }
    items[5].x = nan;
    items[6].height = 1.0e30f;
    items[7].artwork = 99;
    items[8].yaw = std::numeric_limits<float>::infinity();

    // A pointer to a float member of StageCamera, so each case sets just one field.
    struct Case { const char* what; float StageCamera::*field; float value; };
    const Case cases[] = {
        { "ordinary", &StageCamera::panX, 0.0f },
        { "NaN distance", &StageCamera::distance, nan },
        { "NaN yaw", &StageCamera::yaw, nan },
        { "zero distance", &StageCamera::distance, 0.0f },
        { "huge distance", &StageCamera::distance, 1.0e30f },
        { "huge pan", &StageCamera::panY, -1.0e30f },
        { "infinite pan", &StageCamera::panX, std::numeric_limits<float>::infinity() },
    };

    for (bool topView : { false, true })
        for (const auto& c : cases)
        {
            SCOPED_TRACE (testing::Message() << c.what << (topView ? ", top view" : ""));
            auto camera = dragQuality();
            camera.topView = topView;
            // `.*` writes the case's value through the member pointer into the copy of the camera.
            camera.*(c.field) = c.value;
            const auto buffer = render (camera, 3, true, 1.0f, items);
            // The size still comes from dragQuality (663 x 514), whatever the other fields hold.
            EXPECT_EQ (buffer.pixels.size(), 663u * 514u);
            EXPECT_TRUE (allOpaque (buffer));
        }
}

// A render that starts from the kept venue layer draws exactly the picture a
// fresh render draws, whatever changed since the layer was made.
TEST (SceneRender, KeptVenueLayerGivesTheSamePicture)
{
    // `after` keeps the same x, artwork and showField as `before`, but changes depth and yaw, so
    // only the sources move between the two renders.
    std::vector<StageItem> before (3), after (3);
    for (size_t i = 0; i < 3; ++i)
    {
        before[i].x = -0.6f + 0.6f * (float) i;
        before[i].artwork = (int) i * 5;
        before[i].showField = i == 1;
        after[i] = before[i];
        after[i].depth = 0.2f + 0.3f * (float) i;
        after[i].yaw = 40.0f;
    }
    StageItem microphone;
    microphone.depth = -1.0f / 19.0f;
    microphone.height = 1.5f;
    // The same microphone item is appended to both lists, so it does not change between them.
    microphone.artwork = kMainMicrophoneArtwork;
    before.push_back (microphone);
    after.push_back (microphone);

    struct Setting { StageCamera camera; int preset; bool grid; float roomSize; };
    // Each setting below is a copy of start with one thing changed; the first case uses start
    // itself.
    const auto start = Setting { dragQuality(), 1, true, 1.0f };
    auto orbited = start, zoomed = start, topView = start, otherVenue = start, noGrid = start, larger = start,
         resized = start;
    orbited.camera.yaw += 0.3f;
    zoomed.camera.distance *= 0.6f;
    topView.camera.topView = true;
    otherVenue.preset = 3;
    noGrid.grid = false;
    larger.roomSize = 1.4f;
    // 884 x 686 differs from the 663 x 514 of dragQuality, so the layer was made for a different
    // buffer size.
    resized.camera.viewWidth = 884;
    resized.camera.viewHeight = 686;

    struct Case { const char* what; Setting setting; };
    const Case cases[] = { { "only the sources moved", start }, { "orbited", orbited }, { "zoomed", zoomed },
                           { "top view", topView }, { "another venue", otherVenue }, { "grid off", noGrid },
                           { "larger room", larger }, { "another size", resized } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        VenueLayer layer;
        SceneBuffer kept, fresh;
        // The first render fills the layer from the start setting, and the ASSERT checks that the
        // layer then holds something to reuse.
        renderScene (kept, start.camera, before, start.preset, start.grid, start.roomSize, layer);
        ASSERT_TRUE (layer.valid);

        const auto& s = c.setting;
        // The kept buffer and layer now draw the changed setting, and the result must match a
        // render of the same setting without a layer.
        renderScene (kept, s.camera, after, s.preset, s.grid, s.roomSize, layer);
        renderScene (fresh, s.camera, after, s.preset, s.grid, s.roomSize);
        ASSERT_EQ (kept.pixels.size(), fresh.pixels.size());
        EXPECT_TRUE (kept.pixels == fresh.pixels);
        // Depth is compared with NaN counted as equal to NaN, which == alone would reject; the
        // four-iterator std::equal also fails if the lengths differ.
        EXPECT_TRUE (std::equal (kept.depth.begin(), kept.depth.end(), fresh.depth.begin(), fresh.depth.end(),
                                 [] (float a, float b) { return a == b || (std::isnan (a) && std::isnan (b)); }));
    }
}

} // namespace
} // namespace velmora
