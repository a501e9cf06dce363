#include "editor/VelmoraEditor.h"

#include <cmath>
#include <utility>

namespace velmora
{

namespace
{
constexpr float kSourcePickRadius = 36.0f;     // design pixels
constexpr float kMicrophonePickRadius = 20.0f;
constexpr float kOrbitYawPerPixel = 0.007f;    // radians
constexpr float kOrbitElevationPerPixel = 0.005f;
constexpr float kMinElevation = 0.28f;
constexpr float kMaxElevation = 1.45f;
constexpr float kMinZoom = 0.6f;
constexpr float kMaxZoom = 2.6f;

bool isInside (const juce::Rectangle<float>& r, juce::Point<float> p)
{
    return r.getX() <= p.x && p.x < r.getRight() && r.getY() <= p.y && p.y < r.getBottom();
}

bool isHidden (const juce::ValueTree& row)
{
    return (bool) row.getProperty ("hidden", false);
}
} // namespace

void VelmoraEditor::mouseDown (const juce::MouseEvent& e)
{
    // A press without a release before it (a lost mouse grab) ends the drag
    // that release would have ended, with its gestures.
    releaseHeldGestures();
    dragGesturesPending = draggingMicrophone = draggingSources = panning = orbiting = false;

    const auto p = e.position / uiScale;
    if (! isInside (stageRect, p))
        return;

    stageHasKeys = true;

    if (e.mods.isRightButtonDown())
    {
        orbiting = true;
        orbitStartMouse = p;
        orbitStartYaw = viewYaw;
        orbitStartElevation = viewElevation;
        setMouseCursor (juce::MouseCursor::DraggingHandCursor);
        return;
    }

    if (e.mods.isMiddleButtonDown())
    {
        panning = true;
        panGrab = p - viewPan;
        return;
    }

    // The main microphone wins over every source near it.
    if (p.getDistanceFrom (microphoneScreenPosition()) < kMicrophonePickRadius)
    {
        draggingMicrophone = true;
        dragGesturesPending = true;
        return;
    }

    // The selected source first, then the list from its last row up.
    const int n = stageTree.getNumChildren();
    int picked = -1;
    for (int i = n; i >= 0 && picked < 0; --i)
    {
        const int candidate = i == n ? selectedRow : i;
        if (candidate < 0 || candidate >= n || (i < n && candidate == selectedRow))
            continue;
        if (isHidden (stageTree.getChild (candidate)))
            continue;
        if (p.getDistanceFrom (instrumentScreenPosition (candidate)) < kSourcePickRadius)
            picked = candidate;
    }

    if (picked < 0)
        return; // empty stage space keeps the selection

    sourceList.selectRow (picked, false, true);

    draggingSources = true;
    const auto s = instrumentScreenPosition (picked); // after the selection, which may pan the view
    dragGrabOffset = p - s;
    dragStartScreen = s;
    groupDrag = e.mods.isShiftDown();

    // A group drag takes the picked row's family in layout mode and every row in DAW mode.
    const auto family = stageTree.getChild (picked).getProperty ("family");
    dragEntries.clear();
    for (int j = 0; j < n; ++j)
    {
        const auto row = stageTree.getChild (j);
        if (j == picked || (groupDrag && (liveView || row.getProperty ("family") == family)))
            dragEntries.push_back ({ j, (float) row.getProperty ("x"), (float) row.getProperty ("depth") });
    }

    // A click that selects without moving is no change for the host: the
    // gestures open on the first movement.
    dragGesturesPending = true;

    grabKeyboardFocus();
    setMouseCursor (juce::MouseCursor::DraggingHandCursor);
}

void VelmoraEditor::mouseDrag (const juce::MouseEvent& e)
{
    const auto p = e.position / uiScale;

    if (orbiting)
    {
        viewYaw = orbitStartYaw - (p.x - orbitStartMouse.x) * kOrbitYawPerPixel;
        viewElevation = juce::jlimit (kMinElevation, kMaxElevation,
                                      orbitStartElevation + (p.y - orbitStartMouse.y) * kOrbitElevationPerPixel);
        repaint();
    }
    else if (panning)
    {
        viewPan = p - panGrab;
        repaint();
    }
    else if (draggingMicrophone)
    {
        openPendingDragGestures();
        // The point under the mouse at the microphone's own height.
        const auto micZ = readSelectionValue ("micZ");
        const auto stage = screenToStage (p, micZ);
        const auto size = readSelectionValue ("size");

        const auto micX = juce::jlimit (-15.0f, 15.0f, stage.x * 0.42f * (size * 18.0f));
        setSelectionParameterByIndex (param::micX, micX);
        const auto micY = juce::jlimit (-10.0f, 20.0f, (size * 25.0f - 6.0f) * stage.depth + 1.0f);
        setSelectionParameterByIndex (param::micY, micY);
        repaint();
    }
    else if (draggingSources)
    {
        openPendingDragGestures();
        // Offsets from the press, so snapping never accumulates.
        const auto current = screenToStage (p - dragGrabOffset, -1.0f);
        const auto start = screenToStage (dragStartScreen, -1.0f);
        const float dx = current.x - start.x;
        const float dd = current.depth - start.depth;

        for (const auto& entry : dragEntries)
            setInstrumentPosition (entry.row, entry.startX + dx, entry.startDepth + dd);
    }
}

void VelmoraEditor::mouseUp (const juce::MouseEvent&)
{
    releaseHeldGestures();

    dragGesturesPending = false;
    draggingMicrophone = false;
    draggingSources = false;
    panning = false;
    orbiting = false;

    auto& state = processor.parameters.state;
    state.setProperty ("cameraYaw", (double) viewYaw, nullptr);
    state.setProperty ("cameraElevation", (double) viewElevation, nullptr);

    repaint();
    setMouseCursor (juce::MouseCursor::NormalCursor);
}

void VelmoraEditor::openPendingDragGestures()
{
    if (! std::exchange (dragGesturesPending, false))
        return;

    // Every drag holds its gestures in heldGestures, so that a release, the
    // next press and the editor's end all close them alike.
    if (draggingMicrophone)
    {
        holdSelectionGesture (param::micX);
        holdSelectionGesture (param::micY);
        return;
    }

    if (liveView)
    {
        for (const auto& entry : dragEntries)
        {
            holdRowGesture (entry.row, param::x, false);
            holdRowGesture (entry.row, param::depth, false);
        }
        return;
    }

    const int assigned = findAssignedIndex();
    for (const auto& entry : dragEntries)
    {
        if (entry.row == assigned)
        {
            holdOwnGesture (param::x);
            holdOwnGesture (param::depth);
            return;
        }
    }
}

void VelmoraEditor::mouseMove (const juce::MouseEvent& e)
{
    const auto p = e.position / uiScale;

    bool overSource = false;
    for (int i = 0; i < stageTree.getNumChildren() && ! overSource; ++i)
        overSource = ! isHidden (stageTree.getChild (i)) && p.getDistanceFrom (instrumentScreenPosition (i)) < kSourcePickRadius;

    setMouseCursor (overSource ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
}

void VelmoraEditor::mouseDoubleClick (const juce::MouseEvent& e)
{
    const auto p = e.position / uiScale;
    if (p.getDistanceFrom (microphoneScreenPosition()) >= kMicrophonePickRadius)
        return;

    setSelectionParameterByIndex (param::micX, 0.0f);
    setSelectionParameterByIndex (param::micY, 0.0f);
    setSelectionParameterByIndex (param::micZ, 1.5f);
    setSelectionParameterByIndex (param::micYaw, 0.0f);
    repaint();
}

void VelmoraEditor::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    const auto p = e.position / uiScale;
    if (! isInside (stageRect, p))
        return;

    if (e.mods.isAltDown())
    {
        // Turning a source by hand ends its automatic aim at the microphone.
        setSelectionParameter ("autoaim", 0.0f);
        const auto yaw = juce::jlimit (-180.0f, 180.0f, readSelectionValue ("yaw") + wheel.deltaY * 90.0f);
        setSelectionParameter ("yaw", yaw);
        repaint();
        return;
    }

    if (e.mods.isShiftDown())
    {
        const auto width = juce::jlimit (0.0f, 1.0f, readSelectionValue ("width") + wheel.deltaY * 0.5f);
        setSelectionParameter ("width", width);
        repaint();
        return;
    }

    // Zoom about the cursor: the stage point under it stays under it.
    const auto anchor = screenToStage (p, -1.0f);
    viewZoom = juce::jlimit (kMinZoom, kMaxZoom, viewZoom * std::exp (wheel.deltaY));

    const Vec3 world { anchor.x * kStageHalfWidth, displayHeight (selectedRow), anchor.depth * kStageDepth + kStageFrontZ };
    const auto projected = projectToScreen (buildStageCamera(), world);
    const juce::Point<float> q { projected.x + stageRect.getX(), projected.y + stageRect.getY() };

    // A fallback anchor without a finite place (a row read from a file may hold "nan")
    // would leave the view with no finite pan, and the whole stage lost.
    if (! std::isfinite (q.x) || ! std::isfinite (q.y))
    {
        repaint();
        return;
    }

    viewPan.y = p.y - q.y + viewPan.y;
    viewPan.x = p.x - q.x + viewPan.x;
    repaint();
}

bool VelmoraEditor::keyPressed (const juce::KeyPress& key)
{
    // Keys typed while a field is open belong to it. They reach the editor when
    // the field left them, or when a late focus event of the host's window gave
    // the focus back to the editor after the field had taken it.
    if (auto* field = openTextField())
    {
        if (field->hasKeyboardFocus (false))
            return false;

        return refocusTextField (*field) && field->keyPressed (key);
    }

    const auto mods = key.getModifiers();
    if (key.getKeyCode() == juce::KeyPress::tabKey)
        stageHasKeys = false; // the framework moves the keys on
    if (mods.isCtrlDown() || mods.isAltDown() || mods.isCommandDown())
        return false;

    const float step = mods.isShiftDown() ? 10.0f : 2.0f;
    juce::Point<float> move;
    const int code = key.getKeyCode();
    if (code == juce::KeyPress::leftKey)       move = { -step, 0.0f };
    else if (code == juce::KeyPress::rightKey) move = { step, 0.0f };
    else if (code == juce::KeyPress::upKey)    move = { 0.0f, -step };
    else if (code == juce::KeyPress::downKey)  move = { 0.0f, step };
    else
        return false;

    const auto s = instrumentScreenPosition (selectedRow) + move;

    // A nudge of the assigned symbol is one host gesture of its own.
    const bool ownGesture = ! liveView && selectedRow == findAssignedIndex();
    if (ownGesture)
        beginPositionGesture();

    const auto stage = screenToStage (s, -1.0f);
    setInstrumentPosition (selectedRow, stage.x, stage.depth);

    if (ownGesture)
        endPositionGesture();

    return true;
}

juce::TextEditor* VelmoraEditor::openTextField()
{
    if (auto* field = nameLabel.getCurrentTextEditor())
        return field;

    for (auto& slider : sliders)
        for (auto* child : slider.getChildren())
            if (auto* valueBox = dynamic_cast<juce::Label*> (child))
                if (auto* field = valueBox->getCurrentTextEditor())
                    return field;

    return nullptr;
}

bool VelmoraEditor::refocusTextField (juce::TextEditor& field)
{
    // Taking the focus selects the whole text; the user's selection or caret stays instead.
    const auto selection = field.getHighlightedRegion();
    const auto caret = field.getCaretPosition();
    field.grabKeyboardFocus();

    if (selection.isEmpty())
        field.setCaretPosition (caret);
    else
        field.setHighlightedRegion (selection);

    return field.hasKeyboardFocus (false);
}

} // namespace velmora
