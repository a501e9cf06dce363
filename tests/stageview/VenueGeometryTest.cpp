/*
 * Tests the triangle list buildVenueGeometry makes for each venue preset and camera, checking the
 * order, material and colour of every triangle and then, through index ranges into that order,
 * where walls, fittings and seating stand. expectedRuns is the single description of that order:
 * the index constants in later tests (14, 26, 578, 866 and so on) are positions its runs produce,
 * so a change in build order means changing both. The camera decides which sides walls and
 * fittings go to, and the top view drops the fittings and lowers the walls.
 */
#include "editor/stageview/VenueGeometry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <vector>

namespace velmora
{
namespace
{

// The built triangles must carry exactly these values, since the order test compares colour
// components with exact equality.
const Vec3 wood { 0.80f, 0.66f, 0.47f }, chamberWood { 0.72f, 0.58f, 0.40f };
const Vec3 backWall { 0.45f, 0.38f, 0.30f }, chamberBackWall { 0.54f, 0.56f, 0.57f };
const Vec3 dark { 0.07f, 0.16f, 0.17f }, sideWall { 0.40f, 0.36f, 0.31f };
const Vec3 lightStrip { 0.95f, 0.62f, 0.27f }, bulb { 1.0f, 0.78f, 0.42f };
const Vec3 seat { 0.29f, 0.065f, 0.06f }, seatBack { 0.34f, 0.075f, 0.065f }, edgeStrip { 0.68f, 0.49f, 0.23f };

// Elevation defaults to 0.72 so tests vary only the yaw to move the eye around the stage.
StageCamera orbit (float yaw, float elevation = 0.72f)
{
    StageCamera camera;
    camera.yaw = yaw;
    camera.elevation = elevation;
    return camera;
}

StageCamera top()
{
    StageCamera camera;
    camera.topView = true;
    camera.yaw = 0.0f;
    return camera;
}

// Builds into a fresh list, so each count in the tests is the whole output for one camera and
// preset.
TriangleList venue (const StageCamera& camera, int preset)
{
    TriangleList list;
    buildVenueGeometry (list, camera, preset);
    return list;
}

struct Bounds
{
    // lo starts at the largest float and hi at the most negative so the first vertex sets both;
    // with a count of zero the result stays inverted, lo above hi.
    Vec3 lo { std::numeric_limits<float>::max(), std::numeric_limits<float>::max(), std::numeric_limits<float>::max() };
    Vec3 hi { -std::numeric_limits<float>::max(), -std::numeric_limits<float>::max(), -std::numeric_limits<float>::max() };
};

Bounds bounds (const TriangleList& list, size_t first, size_t count)
{
    Bounds b;
    // Takes all three corners of each triangle in [first, first + count); the caller keeps the
    // range inside the list.
    for (size_t i = first; i < first + count; ++i)
        for (auto v : { list[i].a, list[i].b, list[i].c })
        {
            b.lo = { std::min (b.lo.x, v.x), std::min (b.lo.y, v.y), std::min (b.lo.z, v.z) };
            b.hi = { std::max (b.hi.x, v.x), std::max (b.hi.y, v.y), std::max (b.hi.z, v.z) };
        }
    return b;
}

// One run of consecutive triangles sharing a material and a colour.
struct Run
{
    size_t count;
    int material;
    Vec3 colour;
};

// The runs follow the build order: 12 dark triangles, 2 floor planks, the back wall and a side
// wall, 38 triangles before the first slat. Only preset 2 changes the wood and back wall colours
// and only preset 3 adds seats, so presets 0 and 7 expect the same runs as 1.
std::vector<Run> expectedRuns (int preset, bool topView)
{
    const auto chamber = preset == 2;
    const auto f = chamber ? chamberWood : wood;
    std::vector<Run> runs { { 12, Matte, dark }, { 2, Planks, f }, { 12, Matte, chamber ? chamberBackWall : backWall },
                            { 12, Matte, sideWall } };
    // In perspective a dark run follows slats 0, 4, ..., 32, nine in all; the top view drops them,
    // leaving 36 slats as one block of 432 triangles from index 38.
    for (int i = 0; i < 36; ++i)
    {
        runs.push_back ({ 12, Slats, f });
        if (i % 4 == 0 && ! topView)
            runs.push_back ({ 12, Matte, dark });
    }
    for (int i = 0; i < 24; ++i)
        runs.push_back ({ 12, Slats, f });
    // Light strips with bulbs, then canopies with rods, only outside the top view: 7 × 88 + 5 × 52
    // = 876 triangles.
    if (! topView)
    {
        for (int i = 0; i < 7; ++i)
            runs.insert (runs.end(), { { 12, Unlit, lightStrip }, { 12, Matte, dark }, { 64, Unlit, bulb } });
        for (int i = 0; i < 5; ++i)
            runs.insert (runs.end(), { { 12, Slats, f }, { 40, Glossy, dark } });
    }
    // Three risers; for the Grand Hall each carries 18 seat pairs, 18 × 24 = 432 triangles.
    for (int i = 0; i < 3; ++i)
    {
        runs.push_back ({ 12, Matte, f });
        if (preset == 3)
            for (int j = 0; j < 18; ++j)
                runs.insert (runs.end(), { { 12, Glossy, seat }, { 12, Glossy, seatBack } });
    }
    // The edge strip always comes last, so tests find it as the final 12 triangles.
    runs.push_back ({ 12, Glossy, edgeStrip });
    return runs;
}

TEST (VenueGeometry, TriangleCountsAndOrderPerPreset)
{
    // The counts follow expectedRuns: 38 + 432 + 108 + 288 + 876 + 36 + 12 = 1790 in perspective,
    // less 108 and 876 gives 806 in top view, and the Grand Hall adds 1296 seat triangles to each.
    struct Case { const char* what; int preset; bool topView; size_t count; };
    const Case cases[] = {
        { "Scoring Stage", 1, false, 1790 },
        { "Chamber Room", 2, false, 1790 },
        { "Grand Hall", 3, false, 3086 },
        { "nothing selected", 0, false, 1790 },
        { "unknown id", 7, false, 1790 },
        { "Scoring Stage, top view", 1, true, 806 },
        { "Chamber Room, top view", 2, true, 806 },
        { "Grand Hall, top view", 3, true, 2102 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto list = venue (c.topView ? top() : StageCamera {}, c.preset);
        ASSERT_EQ (list.size(), c.count);

        // index walks the list beside the runs; ASSERT_LT catches runs longer than the list and
        // the check after the loop a list longer than the runs.
        size_t index = 0;
        for (const auto& run : expectedRuns (c.preset, c.topView))
        {
            for (size_t i = 0; i < run.count; ++i, ++index)
            {
                ASSERT_LT (index, list.size());
                const auto& t = list[index];
                ASSERT_EQ (t.material, run.material) << "triangle " << index;
                ASSERT_EQ (t.colour.x, run.colour.x) << "triangle " << index;
                ASSERT_EQ (t.colour.y, run.colour.y) << "triangle " << index;
                ASSERT_EQ (t.colour.z, run.colour.z) << "triangle " << index;
                ASSERT_EQ (t.alpha, 1.0f);
            }
        }
        EXPECT_EQ (index, list.size());
    }
}

TEST (VenueGeometry, FloorIsTheGroundPlaneUnderTheWholeRoom)
{
    const auto list = venue (StageCamera {}, 1);
    // Triangles 12 and 13 are the two floor planks that follow the 12 dark ones.
    const auto floor = bounds (list, 12, 2);
    EXPECT_EQ (floor.lo.y, 0.0f);
    EXPECT_EQ (floor.hi.y, 0.0f);
    EXPECT_FLOAT_EQ (floor.lo.x, -10.5f);
    EXPECT_FLOAT_EQ (floor.hi.x, 10.5f);
    EXPECT_FLOAT_EQ (floor.lo.z, -11.4f);
    EXPECT_FLOAT_EQ (floor.hi.z, 12.4f);

    // The edge strip stays at the front whatever the camera.
    for (const auto& camera : { StageCamera {}, orbit (3.0f) })
    {
        const auto l = venue (camera, 1);
        const auto edge = bounds (l, l.size() - 12, 12);
        // The strip, 0.06 deep, sits just inside the floor's front edge at -11.4 and stays there
        // when the camera swings behind.
        EXPECT_FLOAT_EQ (edge.lo.z, -11.35f);
        EXPECT_FLOAT_EQ (edge.hi.z, -11.29f);
    }
}

TEST (VenueGeometry, WallsStandOnTheSidesAwayFromTheEye)
{
    // Indices in a perspective "Scoring Stage": back wall 14, side wall 26, first batten 578,
    // first light strip 866, its bulb 890, first canopy 1482, its rod 1494, first riser 1742.
    struct Case { const char* what; StageCamera camera; float sideX; float backZ; };
    // sideX is the side wall's centre, on the side away from the eye: +10.6 when the eye is at
    // negative x, with yaw 0 going to +10.6; backZ flips from 12.5 to -11.5 once the eye is behind
    // the stage.
    const Case cases[] = {
        { "initial camera, front left", StageCamera {}, 10.6f, 12.5f },
        { "front right", orbit (0.5f), -10.6f, 12.5f },
        { "straight on", orbit (0.0f), 10.6f, 12.5f },
        { "behind, right", orbit (2.8f), -10.6f, -11.5f },
        { "behind, left", orbit (-2.8f), 10.6f, -11.5f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto list = venue (c.camera, 3);
        // A positive backZ means the eye is in front, and this also decides where bulbs, canopies
        // and rods go.
        const auto fromAudience = c.backZ > 0.0f;

        const auto back = bounds (list, 14, 12);
        // The back wall is 0.3 thick, centred on backZ, and 7.4 tall in perspective.
        EXPECT_NEAR (back.lo.z, c.backZ - 0.15f, 1.0e-5f);
        EXPECT_NEAR (back.hi.z, c.backZ + 0.15f, 1.0e-5f);
        EXPECT_FLOAT_EQ (back.hi.y, 7.4f);

        const auto side = bounds (list, 26, 12);
        EXPECT_NEAR (side.lo.x, c.sideX - 0.15f, 1.0e-5f);
        EXPECT_NEAR (side.hi.x, c.sideX + 0.15f, 1.0e-5f);

        const auto batten = bounds (list, 578, 12);
        EXPECT_NEAR (0.5f * (batten.lo.x + batten.hi.x), c.sideX, 1.0e-5f);

        const auto firstRiser = bounds (list, 1742, 12);
        // The first riser's inner edge sits 8.9 from the centre line, with x of the same sign as
        // sideX.
        EXPECT_NEAR (std::min (std::fabs (firstRiser.lo.x), std::fabs (firstRiser.hi.x)), 8.9f, 1.0e-5f);
        EXPECT_GT (firstRiser.lo.x * c.sideX, 0.0f) << "risers follow the side wall";

        // 1754 follows the first riser's 12 triangles at 1742; the next 432 are its 18 seat pairs.
        const auto seatRow = bounds (list, 1754, 24 * 18);
        EXPECT_GT (seatRow.lo.x * c.sideX, 0.0f) << "seats follow their riser";

        const auto bulb = bounds (list, 890, 64);
        // Fittings keep the same offsets from whichever back wall stands: bulbs 0.55 inside it
        // (11.95 against 12.5, -10.95 against -11.5), canopies 2.1 long ending 0.5 short of it,
        // rods centred 1.0 inside.
        EXPECT_NEAR (0.5f * (bulb.lo.z + bulb.hi.z), fromAudience ? 11.95f : -10.95f, 1.0e-4f);

        const auto canopy = bounds (list, 1482, 12);
        EXPECT_NEAR (canopy.lo.z, fromAudience ? 9.9f : -11.0f, 1.0e-5f);
        EXPECT_NEAR (canopy.hi.z, fromAudience ? 12.0f : -8.9f, 1.0e-5f);

        const auto rod = bounds (list, 1494, 40);
        EXPECT_NEAR (0.5f * (rod.lo.z + rod.hi.z), fromAudience ? 11.5f : -10.5f, 1.0e-4f);
    }
}

TEST (VenueGeometry, TopViewLowersTheWallsAndDropsTheFittings)
{
    // In top view the walls stand 1 metre high, their inner faces at 12.35 and 10.45, the
    // straight-on perspective positions less half their 0.3 thickness.
    const auto list = venue (top(), 1);
    ASSERT_EQ (list.size(), 806u);

    const auto back = bounds (list, 14, 12);
    const auto side = bounds (list, 26, 12);
    EXPECT_FLOAT_EQ (back.hi.y, 1.0f);
    EXPECT_FLOAT_EQ (side.hi.y, 1.0f);
    EXPECT_NEAR (back.lo.z, 12.35f, 1.0e-5f);
    EXPECT_NEAR (side.lo.x, 10.45f, 1.0e-5f);

    // With no dark runs between them, the slats are one block of 432 triangles from 38 and the
    // battens the next 288, both kept under the lowered walls.
    const auto slats = bounds (list, 38, 36 * 12);
    EXPECT_FLOAT_EQ (slats.lo.y, 0.12f);
    EXPECT_FLOAT_EQ (slats.hi.y, 0.85f);

    const auto battens = bounds (list, 38 + 36 * 12, 24 * 12);
    EXPECT_FLOAT_EQ (battens.lo.y, 0.08f);
    EXPECT_FLOAT_EQ (battens.hi.y, 0.9f);

    // Nothing rises above the lowered walls.
    EXPECT_LE (bounds (list, 0, list.size()).hi.y, 1.0f);
}

} // namespace
} // namespace velmora
