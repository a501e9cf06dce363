/*
 * Ties the editor's view members and parameters to the stage camera and to the screen positions
 * drawn from it. buildStageCamera reads viewYaw, viewElevation, viewZoom, viewPan and the top-view
 * toggle; projectToScreen and instrumentScreenPosition turn stage rows into pixels offset by
 * stageRect's origin, and screenToStage maps pixels back. Tests set row properties or parameters
 * directly, then check worked numbers for an 884 by 686 view, in which the camera distance is 39
 * divided by zoom.
 */
#include "EditorSurfaceFixture.h"

using namespace velmora;
using namespace velmora::test;

namespace
{
// The stage rectangle's default top-left; view-space expectations are shifted by it to give editor
// coordinates.
const juce::Point<float> stageOrigin { 230.0f, 126.0f };

// Row 1 of the default orchestra is a plain symbol, never the assigned one.
constexpr int kSymbolRow = 1;

// Writes the row's x and depth straight into the tree, bypassing any control, so projection is
// tested on its own.
void placeRow (EditorHarness& h, int row, double x, double depth)
{
    h.row (row).setProperty ("x", x, nullptr);
    h.row (row).setProperty ("depth", depth, nullptr);
}

// Fixed reference camera for the worked examples: no orbit, elevation 0.72, zoom 1, no pan.
void lookStraightAtStage (VelmoraEditor& editor)
{
    editor.viewYaw = 0.0f;
    editor.viewElevation = 0.72f;
    editor.viewZoom = 1.0f;
    editor.viewPan = {};
}
} // namespace

TEST (StageCameraBinding, CameraFollowsTheEditorsViewMembers)
{
    EditorHarness h;
    h->viewYaw = 0.4f;
    h->viewElevation = 1.1f;
    h->viewZoom = 2.0f;
    h->viewPan = { 12.0f, -7.0f };

    // Distance is 39 divided by zoom: 39 / 2.0 = 19.5 here, and 39 / 0.6 = 65 below.
    auto camera = h->buildStageCamera();
    EXPECT_FLOAT_EQ (camera.yaw, 0.4f);
    EXPECT_FLOAT_EQ (camera.elevation, 1.1f);
    EXPECT_FLOAT_EQ (camera.distance, 19.5f);
    EXPECT_FLOAT_EQ (camera.panX, 12.0f);
    EXPECT_FLOAT_EQ (camera.panY, -7.0f);
    EXPECT_FALSE (camera.topView);
    // The view size stays 884 by 686 pixels, whatever the view members are set to.
    EXPECT_EQ (camera.viewWidth, 884);
    EXPECT_EQ (camera.viewHeight, 686);

    h->viewZoom = 0.6f;
    EXPECT_FLOAT_EQ (h->buildStageCamera().distance, 65.0f);

    // Top view ignores the orbit yaw but keeps the elevation member as it is.
    h->topViewToggle.setToggleState (true, juce::dontSendNotification);
    camera = h->buildStageCamera();
    EXPECT_TRUE (camera.topView);
    EXPECT_FLOAT_EQ (camera.yaw, 0.0f);
    EXPECT_FLOAT_EQ (camera.elevation, 1.1f);
}

TEST (StageCameraBinding, TargetLandsAtTheSameViewPointForEveryCamera)
{
    struct Case { float yaw, elevation, zoom; juce::Point<float> pan; };
    const Case cases[] {
        { -0.28f, 0.72f, 1.0f, {} },
        { 0.0f, 0.28f, 0.6f, { 40.0f, 0.0f } },
        { 2.5f, 1.45f, 2.6f, { -15.0f, 33.0f } },
        { -3.0f, 1.0f, 1.7f, { 0.0f, -80.0f } },
    };

    EditorHarness h;
    for (const auto& c : cases)
    {
        h->viewYaw = c.yaw;
        h->viewElevation = c.elevation;
        h->viewZoom = c.zoom;
        h->viewPan = c.pan;

        const auto camera = h->buildStageCamera();
        // The stage point (0, 1, 1) lands at half the view width, 442, and at 322.42 down, shifted
        // only by the pan, at depth 39 / zoom, whatever the orbit.
        const auto p = projectToScreen (camera, { 0.0f, 1.0f, 1.0f });
        EXPECT_NEAR (p.x, 442.0f + c.pan.x, 0.01f) << c.yaw;
        EXPECT_NEAR (p.y, 322.42f + c.pan.y, 0.01f) << c.yaw;
        EXPECT_NEAR (p.depth, 39.0f / c.zoom, 0.001f) << c.yaw;
    }
}

TEST (StageCameraBinding, SourcesProjectWhereTheWorkedExamplesSay)
{
    EditorHarness h;
    lookStraightAtStage (*h);

    struct Case { double x, depth; juce::Point<float> view; };
    // Each case gives the view-space point; stageOrigin is added on comparison, so the front
    // centre (442, 505.4) becomes (672, 631.4).
    const Case cases[] {
        { 0.0, 0.0, { 442.0f, 505.4f } },  // front centre at the anchor height 0.8 m
        { 0.0, 1.0, { 442.0f, 214.4f } },  // back centre
        { 1.0, 0.0, { 647.1f, 505.4f } },  // front right corner
    };
    for (const auto& c : cases)
    {
        placeRow (h, kSymbolRow, c.x, c.depth);
        EXPECT_TRUE (pointsNear (h->instrumentScreenPosition (kSymbolRow), c.view + stageOrigin, 0.15f)) << c.x << ", " << c.depth;
    }

    // The stage rectangle's origin is added, wherever the stage sits.
    h->stageRect.setPosition (100.0f, 50.0f);
    placeRow (h, kSymbolRow, 0.0, 0.0);
    EXPECT_TRUE (pointsNear (h->instrumentScreenPosition (kSymbolRow), { 542.0f, 555.4f }, 0.15f));
}

TEST (StageCameraBinding, TopViewIsOrthographicWithTheBackWallAtTheTop)
{
    EditorHarness h;
    h->viewYaw = 1.3f; // ignored in top view
    h->topViewToggle.setToggleState (true, juce::dontSendNotification);

    placeRow (h, kSymbolRow, 0.0, 0.0);
    const auto front = h->instrumentScreenPosition (kSymbolRow);
    // The front centre sits lower than in the reference orbit view, at 542.3 rather than 505.4.
    EXPECT_TRUE (pointsNear (front, juce::Point<float> (442.0f, 542.3f) + stageOrigin, 0.15f));

    // One scale for every point: about 21.99 pixels per metre at zoom 1.
    placeRow (h, kSymbolRow, 1.0, 0.0);
    // 686 * 1.25 / 39 is about 21.99, so an x step of 1 moves 7.56 times that, about 166.2 pixels,
    // and a depth step of 1 moves 19 times it, about 417.8 pixels up.
    EXPECT_NEAR (h->instrumentScreenPosition (kSymbolRow).x - front.x, 7.56f * 686.0f * 1.25f / 39.0f, 0.05f);
    placeRow (h, kSymbolRow, 0.0, 1.0);
    EXPECT_NEAR (front.y - h->instrumentScreenPosition (kSymbolRow).y, 19.0f * 686.0f * 1.25f / 39.0f, 0.1f);
}

TEST (StageCameraBinding, DisplayHeightRaisesOnlySourcesAboveOnePointTwoMetres)
{
    {
        EditorHarness h; // layout mode: only the assigned symbol carries this instance's height
        // In layout mode the assigned symbol is row 0, so kSymbolRow never carries the height
        // parameter.
        const int assigned = h->findAssignedIndex();
        ASSERT_EQ (assigned, 0);

        h.setParameter (param::height, 3.0f);
        // Height 3.0 shows as 2.6 on the assigned row, while the plain row stays at 0.8.
        EXPECT_NEAR (h->displayHeight (assigned), 2.6f, 1.0e-5f);
        EXPECT_NEAR (h->displayHeight (kSymbolRow), 0.8f, 1.0e-6f);

        h.setParameter (param::height, 0.5f);
        // Height 0.5 gives the same 0.8 as a row without height.
        EXPECT_NEAR (h->displayHeight (assigned), 0.8f, 1.0e-6f);
    }
    {
        EditorHarness h (true); // DAW mode: the row's own "height"
        ASSERT_TRUE (h->liveView);
        ASSERT_GE (h->stageTree.getNumChildren(), 1);

        // In DAW mode the height is read from the row property, not the parameter; removing it, or
        // asking for a row that does not exist, gives 0.8.
        h.row (0).setProperty ("height", 3.0, nullptr);
        EXPECT_NEAR (h->displayHeight (0), 2.6f, 1.0e-5f);
        h.row (0).removeProperty ("height", nullptr);
        EXPECT_NEAR (h->displayHeight (0), 0.8f, 1.0e-6f);
        EXPECT_NEAR (h->displayHeight (57), 0.8f, 1.0e-6f); // no such row
    }
}

TEST (StageCameraBinding, ScreenToStageInvertsTheProjectionWithoutClamping)
{
    EditorHarness h;
    // An oblique camera, so the inversion is checked away from the straight-on case; selectedRow
    // matters for the fallback below.
    h->viewYaw = -0.5f;
    h->viewElevation = 0.9f;
    h->selectedRow = kSymbolRow;

    struct Case { double x, depth; };
    const Case cases[] { { 0.3, 0.4 }, { -0.9, 0.95 }, { 1.25, -0.1 } }; // the last lies beyond the stage
    for (const auto& c : cases)
    {
        placeRow (h, kSymbolRow, c.x, c.depth);
        // Projecting and then inverting must return the stored position within 1e-4, including x
        // 1.25 and depth -0.1, which is not clamped to the stage.
        const auto stage = h->screenToStage (h->instrumentScreenPosition (kSymbolRow), -1.0f);
        EXPECT_NEAR (stage.x, c.x, 1.0e-4);
        EXPECT_NEAR (stage.depth, c.depth, 1.0e-4);
    }

    // A point above the horizon gives back the selected row's stored position.
    h->viewElevation = 0.28f;
    placeRow (h, kSymbolRow, 0.37, 0.61);
    // At elevation 0.28 the point (672, 127), horizontally centred near the top of the view,
    // misses the stage, and screenToStage returns the selected row's stored x and depth.
    const auto missed = h->screenToStage ({ 672.0f, 127.0f }, -1.0f);
    EXPECT_FLOAT_EQ (missed.x, 0.37f);
    EXPECT_FLOAT_EQ (missed.depth, 0.61f);
}

TEST (StageCameraBinding, MicrophoneStandsWhereItsParametersPutIt)
{
    EditorHarness h;
    lookStraightAtStage (*h);

    struct Case { float size, micX, micY, micZ; Vec3 world; };
    // world is the expected stage-space point: with size 1, micY 1 and 20 give z -9 and 10 and
    // micZ passes through as height; with size 1.65, x becomes 4 / 1.65.
    const Case cases[] {
        { 1.0f, 0.0f, 1.0f, 1.5f, { 0.0f, 1.5f, -9.0f } },   // front centre of the stage
        { 1.0f, 0.0f, 20.0f, 3.0f, { 0.0f, 3.0f, 10.0f } },  // the back edge
        { 1.65f, 4.0f, 7.0f, 2.0f, { 4.0f / 1.65f, 2.0f, 6.0f * 19.0f / (1.65f * 25.0f - 6.0f) - 9.0f } },
    };
    for (const auto& c : cases)
    {
        h.setParameter (param::size, c.size);
        h.setParameter (param::micX, c.micX);
        h.setParameter (param::micY, c.micY);
        h.setParameter (param::micZ, c.micZ);

        // The expected pixel comes from projecting that world point with the same camera plus
        // stageOrigin, so only the mapping from parameters to world is under test.
        const auto expected = projectToScreen (h->buildStageCamera(), c.world);
        EXPECT_TRUE (pointsNear (h->microphoneScreenPosition(), juce::Point<float> (expected.x, expected.y) + stageOrigin, 0.01f));
    }
}
