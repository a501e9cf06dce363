/*
 * Maps between the stage's normalized places and design-space screen points through a camera built
 * from the current view controls. World x is the normalized x times kStageHalfWidth. World z is
 * the normalized depth times kStageDepth plus kStageFrontZ. Projection works in stage-view
 * coordinates, so every result adds or subtracts stageRect's origin.
 */
#include "editor/VelmoraEditor.h"

#include <algorithm>

namespace velmora
{

// Source heights at or below this sit at the common anchor height.
constexpr float kStandardSourceHeight = 1.2f;
constexpr float kAnchorHeight = 0.8f;

StageCamera VelmoraEditor::buildStageCamera() const
{
    StageCamera camera;
    camera.topView = topViewToggle.getToggleState();
    // The top view ignores the orbit yaw and always looks from the same side.
    camera.yaw = camera.topView ? 0.0f : viewYaw;
    camera.elevation = viewElevation;
    // Distance falls as zoom grows: zoom 1 gives 39, zoom 2 gives 19.5.
    camera.distance = 39.0f / viewZoom;
    camera.panX = viewPan.x;
    camera.panY = viewPan.y;
    camera.viewWidth = (int) stageRect.getWidth();
    camera.viewHeight = (int) stageRect.getHeight();
    camera.target = { 0.0f, 1.0f, 1.0f };
    return camera;
}

float VelmoraEditor::displayHeight (int row) const
{
    float height = kStandardSourceHeight;

    // In layout mode only the assigned row uses this instance's height parameter; others stay at
    // the standard height.
    if (liveView)
        height = (float) stageTree.getChild (row).getProperty ("height", (double) kStandardSourceHeight);
    else if (row >= 0 && row == findAssignedIndex())
        height = processor.getRawParameter (param::height);

    // Example: a height of 2.0 displays at 0.8 + 0.8 = 1.6; any height up to 1.2 displays at 0.8.
    return std::max (height - kStandardSourceHeight, 0.0f) + kAnchorHeight;
}

StagePoint VelmoraEditor::screenToStage (juce::Point<float> designPoint, float planeHeight) const
{
    const auto view = designPoint - stageRect.getPosition();
    const auto camera = buildStageCamera();

    // A negative plane height means the selected row's display height.
    if (planeHeight < 0.0f)
        planeHeight = displayHeight (selectedRow);

    Vec3 world;
    // Inverts the mapping used in instrumentScreenPosition.
    if (unprojectToPlane (camera, view.x, view.y, planeHeight, world))
        return { world.x / kStageHalfWidth, (world.z - kStageFrontZ) / kStageDepth };

    // The ray misses the plane: keep the selected source where it is.
    const auto selected = stageTree.getChild (selectedRow);
    return { (float) selected.getProperty ("x", 0.0), (float) selected.getProperty ("depth", 0.5) };
}

juce::Point<float> VelmoraEditor::instrumentScreenPosition (int row) const
{
    const auto tree = stageTree.getChild (row);
    const auto x = (float) tree.getProperty ("x", 0.0);
    const auto depth = (float) tree.getProperty ("depth", 0.5);

    const Vec3 world { x * kStageHalfWidth, displayHeight (row), depth * kStageDepth + kStageFrontZ };
    const auto projected = projectToScreen (buildStageCamera(), world);
    return { projected.x + stageRect.getX(), projected.y + stageRect.getY() };
}

juce::Point<float> VelmoraEditor::microphoneScreenPosition() const
{
    const auto size = readSelectionValue ("size");
    const auto micZ = readSelectionValue ("micZ");
    const auto micY = readSelectionValue ("micY");
    const auto micX = readSelectionValue ("micX");

    // micZ is the height. micY of 1 sits at kStageFrontZ for any size; with size 1 each further
    // unit of micY adds kStageDepth / 19.
    const Vec3 world { micX / size, micZ, (micY - 1.0f) * kStageDepth / (size * 25.0f - 6.0f) + kStageFrontZ };
    const auto projected = projectToScreen (buildStageCamera(), world);
    return { projected.x + stageRect.getX(), projected.y + stageRect.getY() };
}

} // namespace velmora
