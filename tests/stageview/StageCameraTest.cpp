/*
 * Tests for the stage camera's projection and its inverse, all through the free functions
 * projectToScreen, unprojectToPlane, eyePosition and the basis vectors, with expected pixels
 * checked against worked values. The perspective and topView helpers build cameras that differ
 * from the default only in the fields they set, so every expected number also rests on the default
 * view size, target and pan. Projection gives x and y in view pixels and depth along the forward
 * axis; the unprojection tests feed projected pixels back and expect the world point again.
 */
#include "editor/stageview/StageCamera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace velmora
{
namespace
{

// Zoom divides the orbit distance, so zoom 2.6 puts the eye 39 / 2.6 = 15 metres from the target
// and zoom 0.6 puts it 65 metres away.
StageCamera perspective (float yaw, float elevation, float zoom = 1.0f)
{
    StageCamera camera;
    camera.yaw = yaw;
    camera.elevation = elevation;
    camera.distance = 39.0f / zoom;
    return camera;
}

// Yaw is fixed at 0 so the back of the stage is up; elevation keeps its default, since the top
// view ignores it.
StageCamera topView (float zoom = 1.0f)
{
    StageCamera camera;
    camera.topView = true;
    camera.yaw = 0.0f;
    camera.distance = 39.0f / zoom;
    return camera;
}

TEST (StageCamera, TargetLandsAboveTheViewCentreAtTheOrbitDistance)
{
    struct Case { const char* what; StageCamera camera; };
    auto panned = perspective (1.1f, 0.3f, 2.6f);
    panned.panX = -120.0f;
    panned.panY = 35.5f;
    auto pannedTop = topView (0.6f);
    pannedTop.panX = 40.0f;
    pannedTop.panY = -12.0f;
    auto halfSize = perspective (-2.5f, 1.4f);
    halfSize.viewWidth = 663;
    halfSize.viewHeight = 514;

    // Each case checks the view centre rule: the target lands at half the width plus panX and 0.47
    // of the height plus panY, at a depth equal to the orbit distance, for both kinds of view and
    // for a reduced view size.
    const Case cases[] = {
        { "initial", StageCamera {} },
        { "straight on", perspective (0.0f, 0.72f) },
        { "from behind, low", perspective (3.0f, 0.05f) },
        { "orbited, zoom 2.6, panned", panned },
        { "top view, zoom 0.6, panned", pannedTop },
        { "drag quality", halfSize },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto p = projectToScreen (c.camera, c.camera.target);
        EXPECT_NEAR (p.x, (float) c.camera.viewWidth * 0.5f + c.camera.panX, 1.0e-3f);
        EXPECT_NEAR (p.y, (float) c.camera.viewHeight * 0.47f + c.camera.panY, 1.0e-3f);
        // Depth equals the orbit distance in the top view too, though there the scale is the same
        // for every point.
        EXPECT_NEAR (p.depth, c.camera.distance, 1.0e-3f);
    }

    // 442 and 322.42 are the initial camera's centre, 0.5 of the width and 0.47 of 686, so the
    // point (0, 1, 1) lies on its centre ray.
    const auto standard = projectToScreen (StageCamera {}, { 0.0f, 1.0f, 1.0f });
    EXPECT_NEAR (standard.x, 442.0f, 1.0e-3f);
    EXPECT_NEAR (standard.y, 322.42f, 1.0e-3f);
}

TEST (StageCamera, StraightOnViewOfTheStageEdges)
{
    const auto camera = perspective (0.0f, 0.72f);
    struct Case { const char* what; Vec3 world; float x, y; };
    // Straight on, the front and back centres differ only in y, the nearer front lower at 505.4;
    // the right edge, 7.56 metres out at the front, sits 205.1 pixels right of the centre at 442.
    const Case cases[] = {
        { "front centre", { 0.0f, 0.8f, -9.0f }, 442.0f, 505.4f },
        { "back centre", { 0.0f, 0.8f, 10.0f }, 442.0f, 214.4f },
        { "front right edge", { 7.56f, 0.8f, -9.0f }, 647.1f, 505.4f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto p = projectToScreen (camera, c.world);
        EXPECT_NEAR (p.x, c.x, 0.1f);
        EXPECT_NEAR (p.y, c.y, 0.1f);
    }
}

TEST (StageCamera, TopViewIsOrthographicWithTheBackWallUp)
{
    auto camera = topView();
    camera.elevation = 0.2f; // top view replaces the elevation

    // 542.3 - 322.42 = 219.88 pixels, exactly 10 metres at the 21.99 pixels per metre worked out
    // below.
    const auto front = projectToScreen (camera, { 0.0f, 0.8f, -9.0f });
    EXPECT_NEAR (front.x, 442.0f, 0.1f);
    EXPECT_NEAR (front.y, 542.3f, 0.1f);

    const auto back = projectToScreen (camera, { 0.0f, 0.0f, 10.0f });
    EXPECT_LT (back.y, front.y) << "the back of the stage is at the top";

    // One scale for every point, whatever its height: 686 * 1.25 / 39, about 21.99 pixels per metre.
    for (auto height : { 0.0f, 3.0f, 12.0f })
    {
        SCOPED_TRACE (height);
        const auto a = projectToScreen (camera, { -2.0f, height, 4.0f });
        const auto b = projectToScreen (camera, { 3.0f, height, 4.0f });
        // The pixel gap over 5 metres, divided by 5, gives pixels per metre; it must not change
        // between heights 0, 3 and 12, as it would if depth scaled the points.
        EXPECT_NEAR ((b.x - a.x) / 5.0f, 21.99f, 0.01f);
    }
}

TEST (StageCamera, BasisIsOrthonormalWithAHorizontalRightVector)
{
    // The cameras include a negative elevation and one nearly overhead at 1.5 with zoom 0.6, so
    // the basis must hold below the target and close to straight down.
    for (const auto& camera : { StageCamera {}, perspective (2.0f, -0.3f), perspective (-3.1f, 1.5f, 0.6f), topView() })
    {
        const auto f = forwardVector (camera), r = rightVector (camera), u = upVector (camera);
        EXPECT_NEAR (length (f), 1.0f, 1.0e-5f);
        EXPECT_NEAR (length (r), 1.0f, 1.0e-5f);
        EXPECT_NEAR (length (u), 1.0f, 1.0e-4f);
        // Right must have exactly zero height, not just a small one, so the horizon stays level;
        // up with positive y keeps the picture the right way up.
        EXPECT_EQ (r.y, 0.0f);
        EXPECT_GT (u.y, 0.0f);
        EXPECT_NEAR (dot (f, r), 0.0f, 1.0e-5f);
        EXPECT_NEAR (dot (f, u), 0.0f, 1.0e-5f);
        // The eye lies exactly the orbit distance from the target, the depth the projected target
        // showed in the first test.
        EXPECT_NEAR (length (camera.target - eyePosition (camera)), camera.distance, 1.0e-3f);
    }

    // The initial camera looks from front left.
    const auto eye = eyePosition (StageCamera {});
    // The initial eye has negative x and z, left of and in front of the stage, and sits 26.72
    // metres up.
    EXPECT_NEAR (eye.x, -8.10f, 0.01f);
    EXPECT_NEAR (eye.y, 26.72f, 0.01f);
    EXPECT_NEAR (eye.z, -27.18f, 0.01f);
}

// Round trip: a point projected to pixels and unprojected onto the horizontal plane at its own
// height must come back within 2.0e-3 across and on the plane's height.
TEST (StageCamera, UnprojectFindsTheProjectedPoint)
{
    auto panned = perspective (0.9f, 0.5f, 1.7f);
    panned.panX = 60.0f;
    panned.panY = -25.0f;
    struct Case { const char* what; StageCamera camera; };
    const Case cases[] = {
        { "initial", StageCamera {} },
        { "orbited and panned", panned },
        { "from behind", perspective (3.0f, 0.9f) },
        { "top view", topView (1.4f) },
    };
    // The points lie at the front centre, towards the back right, on a raised left edge and on the
    // floor at the back, each tried with every camera.
    const Vec3 points[] = { { 0.0f, 0.8f, -9.0f }, { 5.5f, 0.8f, 7.0f }, { -7.56f, 2.6f, 0.5f }, { 3.0f, 0.0f, 10.0f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        for (const auto& point : points)
        {
            const auto p = projectToScreen (c.camera, point);
            // Filled with 99 so a call that returns true without writing the result fails the
            // checks below.
            Vec3 found { 99.0f, 99.0f, 99.0f };
            // ASSERT ends the case at the first miss, since found would then hold nothing worth
            // comparing.
            ASSERT_TRUE (unprojectToPlane (c.camera, p.x, p.y, point.y, found));
            EXPECT_NEAR (found.x, point.x, 2.0e-3f);
            EXPECT_NEAR (found.y, point.y, 1.0e-4f);
            EXPECT_NEAR (found.z, point.z, 2.0e-3f);
        }
    }
}

// Each false result here comes from a ray pointing away from the plane, running parallel to it, or
// built from a NaN.
TEST (StageCamera, UnprojectMissesForRaysThatNeverMeetThePlane)
{
    // Low camera: the top rows of the view look above the horizon.
    const auto low = perspective (0.0f, 0.1f);
    Vec3 out { 7.0f, 7.0f, 7.0f };
    EXPECT_FALSE (unprojectToPlane (low, 442.0f, 0.0f, 0.8f, out));
    // The hit at row 600 shows the miss at row 0 comes from the ray's direction, not from the
    // camera itself.
    EXPECT_TRUE (unprojectToPlane (low, 442.0f, 600.0f, 0.8f, out));

    // Eye at the target's height looking level: the centre row is parallel to every plane.
    const auto level = perspective (0.4f, 0.0f);
    // 686 × 0.47 is the centre row, where the level camera's rays are horizontal, so neither the
    // plane at 0 nor the one at 3 is met.
    EXPECT_FALSE (unprojectToPlane (level, 100.0f, 686.0f * 0.47f, 0.0f, out));
    EXPECT_FALSE (unprojectToPlane (level, 700.0f, 686.0f * 0.47f, 3.0f, out));

    // A plane above the eye is behind it along every downward ray.
    EXPECT_FALSE (unprojectToPlane (StageCamera {}, 442.0f, 400.0f, 100.0f, out));

    // A NaN pixel or plane height must give false rather than a point made of NaN.
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE (unprojectToPlane (StageCamera {}, nan, 300.0f, 0.8f, out));
    EXPECT_FALSE (unprojectToPlane (StageCamera {}, 442.0f, 300.0f, nan, out));
}

TEST (StageCamera, PointsBehindTheEyeProjectWithAClampedScale)
{
    const StageCamera camera;
    const auto eye = eyePosition (camera);
    // One metre right of a point five metres behind the eye, so only the sideways offset and the
    // negative depth decide x.
    const auto behind = eye - 5.0f * forwardVector (camera) + rightVector (camera);
    const auto p = projectToScreen (camera, behind);
    // Depth keeps its sign: five metres behind the eye is -5, not 5.
    EXPECT_NEAR (p.depth, -5.0f, 1.0e-3f);
    // Depth clamped to 0.1: one metre to the right lands 8575 pixels off centre.
    EXPECT_NEAR (p.x - 442.0f, 686.0f * 1.25f / 0.1f, 1.0f);
    EXPECT_TRUE (std::isfinite (p.y));
}

} // namespace
} // namespace velmora
