/*
 * Drives the editor's mouse, wheel and key handlers with synthetic events at window coordinates
 * and checks the results: orbiting, panning and zooming the view, picking and dragging sources and
 * the microphone, arrow nudges, and double-click reset. Most checks read view fields, row
 * properties in stageTree and parameter values. Others count the parameter gestures the host would
 * see, on this instance and on linked ones, through GestureCounter and GestureSpy. LinkedStage
 * builds two linked processors with the editor's timer stopped, so rows refresh only when a test
 * calls timerCallback. The last tests put the editor in a desktop window to follow keyboard focus
 * into open text fields.
 */
#include "EditorFixture.h"
#include "EditorSurfaceFixture.h"

#include "registry/InstanceRegistry.h"

#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>

using namespace velmora;
using namespace velmora::test;

namespace
{
// Midpoint of the stage rectangle (x 230 to 1114, y 126 to 812), used to start drags and wheel
// events that must land on the stage.
const juce::Point<float> stageCentre { 672.0f, 469.0f };

void placeRow (EditorHarness& h, int row, double x, double depth)
{
    h.row (row).setProperty ("x", x, nullptr);
    h.row (row).setProperty ("depth", depth, nullptr);
}

// Puts a row exactly under a design point on the stage.
void placeRowAt (EditorHarness& h, int row, juce::Point<float> designPoint)
{
    // Inverts the projection at the row's own display height, so instrumentScreenPosition(row)
    // afterwards returns the design point; the microphone test checks this to 0.01 pixels.
    const auto stage = h->screenToStage (designPoint, h->displayHeight (row));
    placeRow (h, row, stage.x, stage.depth);
}

// Reads back the row's place as floats, for comparison with parameter values and with places
// recorded before a drag.
float rowX (EditorHarness& h, int row) { return (float) h.row (row).getProperty ("x"); }
float rowDepth (EditorHarness& h, int row) { return (float) h.row (row).getProperty ("depth"); }

// Counts this instance's host gestures per parameter index.
struct GestureCounter : juce::AudioProcessorListener
{
    // Registers with the processor on construction and unregisters on destruction, so it must not
    // outlive the processor. Reading a count with operator[] inserts a zero entry, which is why
    // tests call empty() before any such read.
    explicit GestureCounter (juce::AudioProcessor& p) : processor (p) { processor.addListener (this); }
    ~GestureCounter() override { processor.removeListener (this); }

    // Value changes are counted as well, so a drag that moves nothing of this instance leaves
    // every map empty.
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { ++changes[index]; }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { ++begins[index]; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { ++ends[index]; }

    juce::AudioProcessor& processor;
    std::map<int, int> begins, ends, changes;
};
} // namespace

TEST (StageInteraction, RightDragOrbitsWithinTheElevationLimits)
{
    struct Case { juce::Point<float> move; float startElevation, yaw, elevation; };
    // From yaw −0.28 and elevation 0.72, 100 pixels right turn yaw by −0.7, and 100 pixels down
    // raise elevation by 0.5. The third case would reach 0.72 + 1.0 = 1.72, held at 1.45, with yaw
    // +0.35 for 50 pixels left. The fourth would reach 0.72 − 1.0 = −0.28, held at 0.28.
    const Case cases[] {
        { { 100.0f, 0.0f }, 0.72f, -0.28f - 0.7f, 0.72f },
        { { 0.0f, 100.0f }, 0.72f, -0.28f, 1.22f },
        { { -50.0f, 200.0f }, 0.72f, -0.28f + 0.35f, 1.45f },  // never above 1.45
        { { 0.0f, -200.0f }, 0.72f, -0.28f, 0.28f },           // never below 0.28
    };
    for (const auto& c : cases)
    {
        EditorHarness h;
        h->viewElevation = c.startElevation;
        // The drag passes through a midpoint, so the total must not depend on how the movement is
        // split. The release then clears the orbiting flag.
        dragMouse (*h, rightButton, { stageCentre, stageCentre + c.move * 0.5f, stageCentre + c.move });
        EXPECT_NEAR (h->viewYaw, c.yaw, 1.0e-5f);
        EXPECT_NEAR (h->viewElevation, c.elevation, 1.0e-5f);
        EXPECT_FALSE (h->orbiting);
    }
}

TEST (StageInteraction, MiddleDragPansTheView)
{
    EditorHarness h;
    // Panning adds the pointer's movement to the earlier pan: (5, 5) + (30, −20) = (35, −15). A
    // release with no buttons ends it.
    h->viewPan = { 5.0f, 5.0f };
    h->mouseDown (mouseAt (*h, stageCentre, middleButton));
    EXPECT_TRUE (h->panning);
    h->mouseDrag (mouseAt (*h, stageCentre + juce::Point<float> (30.0f, -20.0f), middleButton));
    EXPECT_EQ (h->viewPan, juce::Point<float> (35.0f, -15.0f));
    h->mouseUp (mouseAt (*h, stageCentre, {}));
    EXPECT_FALSE (h->panning);
}

TEST (StageInteraction, PressesOutsideTheStageStartNothing)
{
    EditorHarness h;
    // Presses land at x 229, one column left of the stage, and at y 812, one row below it, with no
    // release between them. None may start an orbit, a pan or a drag.
    for (const auto buttons : { leftButton, rightButton, middleButton })
    {
        h->mouseDown (mouseAt (*h, { 229.0f, 300.0f }, buttons));   // just left of the stage
        h->mouseDown (mouseAt (*h, { 600.0f, 812.0f }, buttons));   // the first row below it
        EXPECT_FALSE (h->orbiting || h->panning || h->draggingSources || h->draggingMicrophone);
    }
}

TEST (StageInteraction, WheelZoomsAboutTheCursorWithinItsLimits)
{
    EditorHarness h;
    h->selectedRow = 1;
    const juce::Point<float> cursor { 520.0f, 560.0f };
    // The stage place under the cursor before and after must match: zooming about the cursor moves
    // the pan so that point stays put.
    const auto underCursor = h->screenToStage (cursor, -1.0f);

    h->mouseWheelMove (mouseAt (*h, cursor), wheel (0.5f));
    // Zoom follows the exponential of the wheel total, so 0.5 gives e^0.5 ≈ 1.649 from a start of
    // 1.
    EXPECT_NEAR (h->viewZoom, std::exp (0.5f), 1.0e-5f);
    const auto after = h->screenToStage (cursor, -1.0f);
    EXPECT_NEAR (after.x, underCursor.x, 1.0e-3f);
    EXPECT_NEAR (after.depth, underCursor.depth, 1.0e-3f);

    // Already at the closest zoom: nothing moves beyond rounding.
    h->mouseWheelMove (mouseAt (*h, cursor), wheel (3.0f));
    EXPECT_FLOAT_EQ (h->viewZoom, 2.6f);
    const auto pan = h->viewPan;
    h->mouseWheelMove (mouseAt (*h, cursor), wheel (1.0f));
    EXPECT_FLOAT_EQ (h->viewZoom, 2.6f);
    EXPECT_TRUE (pointsNear (h->viewPan, pan, 0.01f));

    // 2.6 × e^−10 is far below the lower limit, so the zoom stops at its minimum of 0.6.
    h->mouseWheelMove (mouseAt (*h, cursor), wheel (-10.0f));
    EXPECT_FLOAT_EQ (h->viewZoom, 0.6f);

    // Outside the stage the wheel does nothing.
    h->mouseWheelMove (mouseAt (*h, { 100.0f, 300.0f }), wheel (1.0f));
    EXPECT_FLOAT_EQ (h->viewZoom, 0.6f);
}

TEST (StageInteraction, ZoomAboveTheHorizonBringsTheSelectedSourceUnderTheCursor)
{
    EditorHarness h;
    // Elevation 0.28 is the lowest the orbit allows. With the cursor at y 128, two pixels below
    // the stage top, its ray misses the floor, and screenToStage returns the selected row's place
    // (0.2, 0.3) instead.
    h->viewElevation = 0.28f;
    h->selectedRow = 1;
    placeRow (h, 1, 0.2, 0.3);
    const juce::Point<float> cursor { 500.0f, 128.0f };
    const auto missed = h->screenToStage (cursor, -1.0f); // the ray misses the floor plane
    ASSERT_FLOAT_EQ (missed.x, 0.2f);
    ASSERT_FLOAT_EQ (missed.depth, 0.3f);

    h->mouseWheelMove (mouseAt (*h, cursor), wheel (0.3f));
    // After the zoom, the selected source is drawn under the cursor, within 0.05 pixels.
    EXPECT_TRUE (pointsNear (h->instrumentScreenPosition (1), cursor, 0.05f));

    // A hand-edited preset may give the selected source no finite place: the zoom
    // still changes, but the view keeps its pan instead of losing the whole stage.
    for (const juce::var position : { juce::var (std::numeric_limits<double>::quiet_NaN()), juce::var ("nan") })
    {
        EditorHarness fresh;
        fresh->viewElevation = 0.28f;
        fresh->selectedRow = 1;
        fresh.row (1).setProperty ("x", position, nullptr);
        ASSERT_FALSE (std::isfinite (fresh->screenToStage (cursor, -1.0f).x));

        fresh->mouseWheelMove (mouseAt (*fresh, cursor), wheel (0.3f));
        EXPECT_NEAR (fresh->viewZoom, std::exp (0.3f), 1.0e-5f);
        // Without a finite place to bring under the cursor, the pan stays at its starting zero.
        EXPECT_EQ (fresh->viewPan, juce::Point<float>()) << position.toString();
    }
}

TEST (StageInteraction, MicrophoneWithinTwentyPixelsWinsOverANearerSource)
{
    EditorHarness h;
    h->selectedRow = 3;
    // The press is 12 pixels below the microphone, and the selected row is placed exactly under
    // it. The microphone must win even though the source is nearer.
    const auto mic = h->microphoneScreenPosition();
    const auto press = mic + juce::Point<float> (0.0f, 12.0f);
    placeRowAt (h, 3, press); // the selected source sits right under the pointer
    ASSERT_LT (press.getDistanceFrom (h->instrumentScreenPosition (3)), 0.01f);

    h->mouseDown (mouseAt (*h, press, leftButton));
    EXPECT_TRUE (h->draggingMicrophone);
    EXPECT_FALSE (h->draggingSources);

    // Dragging keeps the microphone under the pointer, through its parameters.
    const auto target = press + juce::Point<float> (-60.0f, -90.0f);
    // The pointer moved 60 left and 90 up. The microphone follows it through its parameters,
    // ending with micX below 0 and micY above 1.
    h->mouseDrag (mouseAt (*h, target, leftButton));
    EXPECT_TRUE (pointsNear (h->microphoneScreenPosition(), target, 0.05f));
    EXPECT_LT (h.parameter (param::micX), 0.0f);
    EXPECT_GT (h.parameter (param::micY), 1.0f);
    h->mouseUp (mouseAt (*h, target, {}));
    EXPECT_FALSE (h->draggingMicrophone);

    // Twenty pixels away is too far: the source under the pointer is picked.
    const auto mic2 = h->microphoneScreenPosition();
    // At exactly 20 pixels the microphone is no longer chosen: row 5, placed under the pointer, is
    // picked, dragged and selected.
    const auto farther = mic2 + juce::Point<float> (20.0f, 0.0f);
    placeRowAt (h, 5, farther);
    h->mouseDown (mouseAt (*h, farther, leftButton));
    EXPECT_FALSE (h->draggingMicrophone);
    EXPECT_TRUE (h->draggingSources);
    EXPECT_EQ (h->selectedRow, 5);
    h->mouseUp (mouseAt (*h, farther, {}));
}

TEST (StageInteraction, PickPrefersTheSelectedSourceThenTheLaterRow)
{
    struct Case { int selected; int hiddenRow; int picked; };
    // Rows 2 and 7 share one spot. Selecting row 0, placed elsewhere, leaves neither selected, so
    // the later row 7 wins. A selected row wins over list order, and a hidden row is skipped even
    // when selected.
    const Case cases[] {
        { 0, -1, 7 },  // neither is selected: the later row in the list
        { 2, -1, 2 },  // the selected one first
        { 7, -1, 7 },
        { 0, 7, 2 },   // a hidden source is never picked
        { 7, 7, 2 },   // not even when it is selected
    };
    for (const auto& c : cases)
    {
        EditorHarness h;
        const juce::Point<float> spot { 760.0f, 520.0f };
        placeRowAt (h, 2, spot);
        placeRowAt (h, 7, spot);
        if (c.hiddenRow >= 0)
            h.row (c.hiddenRow).setProperty ("hidden", true, nullptr);
        h->sourceList.selectRow (c.selected);
        ASSERT_EQ (h->selectedRow, c.selected);

        h->mouseDown (mouseAt (*h, spot, leftButton));
        EXPECT_TRUE (h->draggingSources);
        EXPECT_EQ (h->selectedRow, c.picked) << c.selected << " " << c.hiddenRow;
        // The pick also moves the list's own selection, not only the editor's selectedRow.
        EXPECT_EQ (h->sourceList.getSelectedRow(), c.picked);
        h->mouseUp (mouseAt (*h, spot, {}));
    }
}

TEST (StageInteraction, HiddenOrAbsentSourcesLeaveTheSelectionAlone)
{
    EditorHarness h;
    h->sourceList.selectRow (4);
    const juce::Point<float> spot { 1000.0f, 200.0f };
    // The spot lies more than 36 pixels from every symbol, so the press lands on none of them.
    for (int i = 0; i < h->stageTree.getNumChildren(); ++i)
        ASSERT_GT (spot.getDistanceFrom (h->instrumentScreenPosition (i)), 36.0f);

    h->mouseDown (mouseAt (*h, spot, leftButton));
    EXPECT_FALSE (h->draggingSources);
    EXPECT_EQ (h->selectedRow, 4);

    // Hovering: a pointing hand over a visible source only.
    h->mouseMove (mouseAt (*h, spot));
    EXPECT_EQ (h->getMouseCursor(), juce::MouseCursor (juce::MouseCursor::NormalCursor));
    // Placing row 9 under the spot turns the cursor into a pointing hand. Hiding the row turns it
    // back, and a press then still picks nothing and keeps row 4 selected.
    placeRowAt (h, 9, spot);
    h->mouseMove (mouseAt (*h, spot));
    EXPECT_EQ (h->getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
    h.row (9).setProperty ("hidden", true, nullptr);
    h->mouseMove (mouseAt (*h, spot));
    EXPECT_EQ (h->getMouseCursor(), juce::MouseCursor (juce::MouseCursor::NormalCursor));

    h->mouseDown (mouseAt (*h, spot, leftButton));
    EXPECT_FALSE (h->draggingSources);
    EXPECT_EQ (h->selectedRow, 4);
}

TEST (StageInteraction, DraggingASymbolMovesItAndNoParameter)
{
    EditorHarness h;
    GestureCounter gestures (h.processor);
    // Row 6 is a plain symbol rather than this instance's, so the drag may change only its row.
    const float ownX = h.parameter (param::x);
    const auto start = h->instrumentScreenPosition (6);
    const auto grab = start + juce::Point<float> (5.0f, 3.0f); // off-centre grab keeps its offset
    const auto end = grab + juce::Point<float> (80.0f, -40.0f);

    h->mouseDown (mouseAt (*h, grab, leftButton));
    h->mouseDrag (mouseAt (*h, end, leftButton));
    // The symbol moves by the pointer's movement, to start + (end − grab), so the 5, 3 pixel
    // offset of the grab is kept.
    EXPECT_TRUE (pointsNear (h->instrumentScreenPosition (6), start + (end - grab), 0.05f));
    h->mouseUp (mouseAt (*h, end, {}));

    EXPECT_FLOAT_EQ (h.parameter (param::x), ownX);
    // No gesture began and no value changed. empty() is read before any operator[], so the maps
    // really are empty.
    EXPECT_TRUE (gestures.begins.empty());
    EXPECT_TRUE (gestures.changes.empty());
}

TEST (StageInteraction, DraggingTheAssignedSymbolIsOneHostGesture)
{
    EditorHarness h;
    GestureCounter gestures (h.processor);
    // Row 0 is the row of this instance's own source.
    ASSERT_EQ (h->findAssignedIndex(), 0);
    const auto start = h->instrumentScreenPosition (0);

    h->mouseDown (mouseAt (*h, start, leftButton));
    // A gesture opens only with the first movement, for x and depth together. Further drags keep
    // it open, and the release closes both exactly once.
    EXPECT_TRUE (gestures.begins.empty()) << "nothing has moved yet";
    h->mouseDrag (mouseAt (*h, start + juce::Point<float> (30.0f, -10.0f), leftButton));
    EXPECT_EQ (gestures.begins[param::x], 1);
    EXPECT_EQ (gestures.begins[param::depth], 1);
    h->mouseDrag (mouseAt (*h, start + juce::Point<float> (60.0f, -20.0f), leftButton));
    EXPECT_EQ (gestures.ends[param::x], 0);
    h->mouseUp (mouseAt (*h, start, {}));

    EXPECT_EQ (gestures.begins[param::x], 1);
    EXPECT_EQ (gestures.ends[param::x], 1);
    EXPECT_EQ (gestures.ends[param::depth], 1);
    // On release the parameters hold the row's place, and x has moved right from its −0.65 start.
    EXPECT_NEAR (h.parameter (param::x), rowX (h, 0), 1.0e-5f);
    EXPECT_NEAR (h.parameter (param::depth), rowDepth (h, 0), 1.0e-5f);
    EXPECT_GT (h.parameter (param::x), -0.65f);
}

TEST (StageInteraction, AStateRestoredDuringADragEndsTheDrag)
{
    EditorHarness h;
    GestureCounter gestures (h.processor);
    const auto start = h->instrumentScreenPosition (0);
    h->mouseDown (mouseAt (*h, start, leftButton));
    h->mouseDrag (mouseAt (*h, start + juce::Point<float> (10.0f, -5.0f), leftButton));
    ASSERT_EQ (gestures.begins[param::x], 1);

    // The host restores a state: a new layout tree whose rows are in another order.
    auto& state = h.processor.parameters.state;
    // A copy of the layout, with row 0 moved to index 5, replaces the tree in the processor state.
    auto restored = state.getChildWithName ("StageLayout").createCopy();
    restored.moveChild (0, 5, nullptr);
    state.removeChild (state.getChildWithName ("StageLayout"), nullptr);
    state.appendChild (restored, nullptr);
    // The next tick adopts the new tree and ends the drag: the open x and depth gestures are
    // closed right there.
    h->timerCallback();
    ASSERT_EQ (h->stageTree, restored);
    // This copy, taken before the rest of the drag, shows that later pointer events change nothing
    // in the restored tree and close no gesture a second time.
    const auto before = restored.createCopy();
    EXPECT_EQ (gestures.ends[param::x], 1);
    EXPECT_EQ (gestures.ends[param::depth], 1);

    h->mouseDrag (mouseAt (*h, start + juce::Point<float> (60.0f, -20.0f), leftButton));
    h->mouseUp (mouseAt (*h, start, {}));
    EXPECT_TRUE (restored.isEquivalentTo (before));
    EXPECT_EQ (gestures.ends[param::x], 1);
}

TEST (StageInteraction, ShiftDragMovesTheWholeFamilyIncludingHiddenRows)
{
    EditorHarness h;
    h.row (6).setProperty ("hidden", true, nullptr); // an oboe symbol nobody sees
    std::vector<std::pair<float, float>> before;
    for (int i = 0; i < h->stageTree.getNumChildren(); ++i)
        before.emplace_back (rowX (h, i), rowDepth (h, i));

    const auto start = h->instrumentScreenPosition (5); // flutes: the woodwinds are rows 5 to 7
    dragMouse (*h, shiftLeftButton, { start, start + juce::Point<float> (40.0f, 25.0f) });

    // dx and dd are the flute's own movement. Every woodwind, hidden row 6 included, must move by
    // exactly that, and every other row must stay put.
    const float dx = rowX (h, 5) - before[5].first;
    const float dd = rowDepth (h, 5) - before[5].second;
    ASSERT_GT (std::abs (dx), 0.01f);
    ASSERT_GT (std::abs (dd), 0.01f);
    for (int i = 0; i < h->stageTree.getNumChildren(); ++i)
    {
        const bool woodwind = i >= 5 && i <= 7;
        EXPECT_NEAR (rowX (h, i), before[(size_t) i].first + (woodwind ? dx : 0.0f), 1.0e-5f) << i;
        EXPECT_NEAR (rowDepth (h, i), before[(size_t) i].second + (woodwind ? dd : 0.0f), 1.0e-5f) << i;
    }
}

TEST (StageInteraction, ShiftDragInDawModeMovesEveryLinkedInstance)
{
    // Two more processors, made before the harness, become linked instances, so the harness made
    // with true shows three rows.
    VelmoraProcessor first, second;
    first.setParameterByIndex (param::x, -0.5f);
    second.setParameterByIndex (param::x, 0.4f);
    second.setParameterByIndex (param::depth, 0.6f);

    EditorHarness h (true);
    ASSERT_TRUE (h->liveView);
    ASSERT_EQ (h->stageTree.getNumChildren(), 3);

    const auto start = h->instrumentScreenPosition (0); // rows in registration order: `first` leads
    // Shift-drag on the first row moves every linked instance. Each x shifts by the same dx,
    // including this instance from −0.65, and the depths shift alike: the first's from 0.22 and
    // the second's from 0.6.
    dragMouse (*h, shiftLeftButton, { start, start + juce::Point<float> (-30.0f, 20.0f) });

    const float dx = rowX (h, 0) - (-0.5f);
    ASSERT_GT (std::abs (dx), 0.01f);
    EXPECT_NEAR (first.getRawParameter (param::x), -0.5f + dx, 1.0e-4f);
    EXPECT_NEAR (second.getRawParameter (param::x), 0.4f + dx, 1.0e-4f);
    EXPECT_NEAR (h.parameter (param::x), -0.65f + dx, 1.0e-4f);
    EXPECT_NEAR (second.getRawParameter (param::depth) - 0.6f, first.getRawParameter (param::depth) - 0.22f, 1.0e-4f);
}

TEST (StageInteraction, ArrowKeysNudgeTheSelectedSourceOnScreen)
{
    struct Case { int key; juce::ModifierKeys mods; bool handled; juce::Point<float> move; };
    // Plain arrows move the source 2 pixels on screen and shift-arrows 10. With ctrl or alt, or
    // for a letter, the key is not handled and the source stays where it was.
    const Case cases[] {
        { juce::KeyPress::leftKey, {}, true, { -2.0f, 0.0f } },
        { juce::KeyPress::rightKey, {}, true, { 2.0f, 0.0f } },
        { juce::KeyPress::upKey, {}, true, { 0.0f, -2.0f } },
        { juce::KeyPress::downKey, juce::ModifierKeys::shiftModifier, true, { 0.0f, 10.0f } },
        { juce::KeyPress::leftKey, juce::ModifierKeys::shiftModifier, true, { -10.0f, 0.0f } },
        { juce::KeyPress::leftKey, juce::ModifierKeys::ctrlModifier, false, {} },
        { juce::KeyPress::rightKey, juce::ModifierKeys::altModifier, false, {} },
        { 'a', {}, false, {} },
    };
    for (const auto& c : cases)
    {
        EditorHarness h;
        h->sourceList.selectRow (4);
        const auto before = h->instrumentScreenPosition (4);
        EXPECT_EQ (h->keyPressed (juce::KeyPress (c.key, c.mods, 0)), c.handled) << c.key;
        EXPECT_TRUE (pointsNear (h->instrumentScreenPosition (4), before + c.move, 0.02f)) << c.key;
    }
}

TEST (StageInteraction, ArrowNudgeOfTheAssignedSymbolIsOneGesture)
{
    EditorHarness h;
    GestureCounter gestures (h.processor);
    // Row 0, this instance's symbol, starts selected. One right arrow opens and closes one gesture
    // on x and one on depth, and moves x up.
    const float x = h.parameter (param::x);
    EXPECT_TRUE (h->keyPressed (juce::KeyPress (juce::KeyPress::rightKey)));
    EXPECT_EQ (gestures.begins[param::x], 1);
    EXPECT_EQ (gestures.ends[param::x], 1);
    EXPECT_EQ (gestures.begins[param::depth], 1);
    EXPECT_EQ (gestures.ends[param::depth], 1);
    EXPECT_GT (h.parameter (param::x), x);
}

TEST (StageInteraction, EveryMouseUpStoresTheCameraAngles)
{
    EditorHarness h;
    h->viewYaw = 0.3f;
    h->viewElevation = 0.9f;
    // A release anywhere, outside the stage too, writes the view angles into the state properties
    // cameraYaw and cameraElevation. They are compared as the float values the view holds.
    h->mouseUp (mouseAt (*h, { 50.0f, 50.0f }, {})); // a plain click outside the stage
    const auto& state = h.processor.parameters.state;
    EXPECT_DOUBLE_EQ ((double) state.getProperty ("cameraYaw"), (double) 0.3f);
    EXPECT_DOUBLE_EQ ((double) state.getProperty ("cameraElevation"), (double) 0.9f);

    // After an orbit, the stored yaw follows the new view yaw.
    dragMouse (*h, rightButton, { stageCentre, stageCentre + juce::Point<float> (10.0f, 0.0f) });
    EXPECT_DOUBLE_EQ ((double) state.getProperty ("cameraYaw"), (double) h->viewYaw);
}

TEST (StageInteraction, DoubleClickOnTheMicrophoneResetsIt)
{
    EditorHarness h;
    h.setParameter (param::micX, 3.0f);
    h.setParameter (param::micY, 5.0f);
    h.setParameter (param::micZ, 4.0f);
    h.setParameter (param::micYaw, 20.0f);

    // A double-click 25 pixels right of the microphone leaves it alone. One about 7 pixels away
    // (5, 5) resets micX and micY to 0, micZ to 1.5 and micYaw to 0.
    h->mouseDoubleClick (mouseAt (*h, h->microphoneScreenPosition() + juce::Point<float> (25.0f, 0.0f), leftButton, 2));
    EXPECT_FLOAT_EQ (h.parameter (param::micX), 3.0f);

    h->mouseDoubleClick (mouseAt (*h, h->microphoneScreenPosition() + juce::Point<float> (5.0f, 5.0f), leftButton, 2));
    EXPECT_NEAR (h.parameter (param::micX), 0.0f, 1.0e-5f);
    EXPECT_NEAR (h.parameter (param::micY), 0.0f, 1.0e-5f);
    EXPECT_NEAR (h.parameter (param::micZ), 1.5f, 1.0e-5f);
    EXPECT_NEAR (h.parameter (param::micYaw), 0.0f, 1.0e-4f);
}

TEST (StageInteraction, AltWheelTurnsAndShiftWheelWidensTheAssignedSource)
{
    EditorHarness h;
    ASSERT_EQ (h->selectedRow, h->findAssignedIndex());
    const auto alt = juce::ModifierKeys (juce::ModifierKeys::altModifier);
    const auto shift = juce::ModifierKeys (juce::ModifierKeys::shiftModifier);

    // Alt-wheel turns auto aim off and turns the yaw by 90 degrees per wheel unit. A step of 0.5
    // gives 45, and 2.0 more would reach 225, which is held at 180.
    h->mouseWheelMove (mouseAt (*h, stageCentre, alt), wheel (0.5f));
    EXPECT_FLOAT_EQ (h.parameter (param::autoaim), 0.0f);
    EXPECT_NEAR (h.parameter (param::yaw), 45.0f, 1.0e-3f);
    h->mouseWheelMove (mouseAt (*h, stageCentre, alt), wheel (2.0f));
    EXPECT_NEAR (h.parameter (param::yaw), 180.0f, 1.0e-3f);

    // Alt wins over shift: the width stays.
    h->mouseWheelMove (mouseAt (*h, stageCentre, alt.withFlags (juce::ModifierKeys::shiftModifier)), wheel (-1.0f));
    // With alt and shift together, −1 turns 180 back to 90, and the width stays at 0.65.
    EXPECT_NEAR (h.parameter (param::yaw), 90.0f, 1.0e-3f);
    EXPECT_NEAR (h.parameter (param::width), 0.65f, 1.0e-5f);

    // Shift-wheel changes width by 0.5 per unit: 0.65 − 0.25 = 0.4, then 0.4 + 2.0 is held at 1.0.
    // The zoom stays at 1 throughout.
    h->mouseWheelMove (mouseAt (*h, stageCentre, shift), wheel (-0.5f));
    EXPECT_NEAR (h.parameter (param::width), 0.4f, 1.0e-5f);
    h->mouseWheelMove (mouseAt (*h, stageCentre, shift), wheel (4.0f));
    EXPECT_NEAR (h.parameter (param::width), 1.0f, 1.0e-5f);
    EXPECT_FLOAT_EQ (h->viewZoom, 1.0f);

    // A plain symbol selected in layout mode: nothing reaches this instance.
    h->sourceList.selectRow (3);
    h->mouseWheelMove (mouseAt (*h, stageCentre, shift), wheel (-1.0f));
    EXPECT_NEAR (h.parameter (param::width), 1.0f, 1.0e-5f);
}

namespace
{
// Two linked instances and this one, far apart on the stage: rows first (0),
// second (1) and this instance's own (2) in "DAW tracks" mode.
struct LinkedStage
{
    // Members are built in declaration order, so both processors exist before the harness creates
    // the editor, and the harness is destroyed first.
    explicit LinkedStage (bool dawTracks) : h (dawTracks)
    {
        first.setParameterByIndex (param::x, -0.5f);
        first.setParameterByIndex (param::depth, 0.3f);
        second.setParameterByIndex (param::x, 0.5f);
        second.setParameterByIndex (param::depth, 0.6f);
        h.setParameter (param::x, 0.0f);
        h.setParameter (param::depth, 0.9f);
        h->stopTimer(); // ticks come from the test alone
        h->timerCallback(); // the rows show the places just set
    }

    VelmoraProcessor first, second;
    EditorHarness h;
};
} // namespace

TEST (StageInteraction, OneDragIsOneGesturePerParameterOnEveryInstanceItMoves)
{
    enum class Grab { microphone, firstRow, everyRow };
    struct Case { const char* what; bool dawTracks; Grab grab; std::vector<int> parameters; bool own, first, second; };
    // Which instances a drag moves. In layout mode only this one moves, for the microphone or for
    // its own symbol. In DAW tracks mode the microphone moves all three, a single row only its own
    // instance, and shift-drag all three.
    const Case cases[] {
        { "layout microphone", false, Grab::microphone, { param::micX, param::micY }, true, false, false },
        { "layout assigned symbol", false, Grab::firstRow, { param::x, param::depth }, true, false, false },
        { "DAW microphone", true, Grab::microphone, { param::micX, param::micY }, true, true, true },
        { "DAW linked source", true, Grab::firstRow, { param::x, param::depth }, false, true, false },
        { "DAW every source", true, Grab::everyRow, { param::x, param::depth }, true, true, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        LinkedStage stage (c.dawTracks);
        auto& h = stage.h;
        GestureSpy spy { &h.processor, &stage.first, &stage.second };

        const auto start = c.grab == Grab::microphone ? h->microphoneScreenPosition() : h->instrumentScreenPosition (0);
        const auto buttons = c.grab == Grab::everyRow ? shiftLeftButton : leftButton;
        // Three steps of movement, so an instance that reopened its gesture per step would show
        // more than one begin.
        dragMouse (*h, buttons, { start, start + juce::Point<float> (15.0f, -20.0f), start + juce::Point<float> (30.0f, -40.0f),
                                  start + juce::Point<float> (45.0f, -60.0f) });

        const std::pair<const VelmoraProcessor*, bool> instances[] {
            { &h.processor, c.own }, { &stage.first, c.first }, { &stage.second, c.second }
        };
        for (const auto& [instance, moved] : instances)
        {
            for (const int index : c.parameters)
            {
                // Each moved instance gets exactly one begin and one end per parameter, no other
                // begins in total, and a depth of at most 1; unmoved instances get none.
                EXPECT_EQ (spy.begins (*instance, index), moved ? 1 : 0) << ParameterTable[(size_t) index].id;
                EXPECT_EQ (spy.ends (*instance, index), moved ? 1 : 0) << ParameterTable[(size_t) index].id;
            }
            EXPECT_EQ (spy.totalBegins (*instance), moved ? (int) c.parameters.size() : 0);
            EXPECT_LE (spy.deepest (*instance), 1);
        }
        // micX moves off 0 only when the microphone was dragged.
        const float micX = h.parameter (param::micX);
        EXPECT_EQ (micX != 0.0f, c.grab == Grab::microphone);
    }
}

// Whatever ends a drag closes every gesture it opened: the editor closing
// mid-drag, or a press that arrives without the release before it (a lost
// mouse grab), for every kind of drag.
TEST (StageInteraction, EveryGestureADragOpensIsClosedHoweverItEnds)
{
    enum class Grab { assignedSymbol, microphone, dawShiftDrag, inspectorSlider };
    struct Case { const char* what; bool dawTracks; Grab grab; };
    // Four ways to open gestures, each ended in two ways: by destroying the editor, or by pressing
    // on empty stage with no release in between.
    const Case cases[] {
        { "assigned symbol", false, Grab::assignedSymbol },
        { "microphone", false, Grab::microphone },
        { "DAW shift-drag", true, Grab::dawShiftDrag },
        { "inspector slider", true, Grab::inspectorSlider },
    };
    for (const auto& c : cases)
    {
        for (const bool closeEditor : { true, false })
        {
            SCOPED_TRACE (std::string (c.what) + (closeEditor ? ", editor closed" : ", release lost"));
            LinkedStage stage (c.dawTracks);
            auto& h = stage.h;
            GestureSpy spy { &h.processor, &stage.first, &stage.second };

            if (c.grab == Grab::inspectorSlider)
            {
                // The inspector slider opens its gesture through onDragStart and then jumps to its
                // maximum.
                auto& slider = h->sliders[0];
                slider.onDragStart();
                slider.setValue (slider.getMaximum());
            }
            else
            {
                const auto start = c.grab == Grab::microphone ? h->microphoneScreenPosition()
                                   : c.grab == Grab::dawShiftDrag ? h->instrumentScreenPosition (0)
                                                                  : h->instrumentScreenPosition (h->findAssignedIndex());
                const auto buttons = c.grab == Grab::dawShiftDrag ? shiftLeftButton : leftButton;
                h->mouseDown (mouseAt (*h, start, buttons));
                h->mouseDrag (mouseAt (*h, start + juce::Point<float> (25.0f, -15.0f), buttons));
            }

            // Something must be open before the ending is tried, or the final check would pass
            // with nothing to close.
            int opened = 0;
            for (const auto* p : { &h.processor, &stage.first, &stage.second })
                opened += spy.totalBegins (*p);
            EXPECT_GT (opened, 0);

            const auto expectEveryGestureClosed = [&] (const char* when)
            {
                for (const auto* p : { &h.processor, &stage.first, &stage.second })
                    for (int index = 0; index < kNumParameters; ++index)
                        EXPECT_EQ (spy.begins (*p, index), spy.ends (*p, index)) << ParameterTable[(size_t) index].id << " " << when;
            };

            if (closeEditor)
            {
                // Resetting destroys the editor mid-drag, while the processors stay alive for the
                // final check.
                h.editor.reset();
            }
            else
            {
                // A press on empty stage space, with no release of the drag
                // before it: the press itself ends the drag, or the host would
                // hold its gestures open until some later release.
                h->mouseDown (mouseAt (*h, { 300.0f, 700.0f }, leftButton));
                expectEveryGestureClosed ("at the press");
                h->mouseUp (mouseAt (*h, { 300.0f, 700.0f }, {}));
            }

            expectEveryGestureClosed ("at the end");
        }
    }
}

// Selecting a source or touching the microphone without moving it is no
// change: the host sees no gesture at all.
TEST (StageInteraction, AClickThatMovesNothingOpensNoGesture)
{
    for (const bool dawTracks : { false, true })
    {
        SCOPED_TRACE (dawTracks ? "DAW tracks" : "layout");
        LinkedStage stage (dawTracks);
        auto& h = stage.h;
        GestureSpy spy { &h.processor, &stage.first, &stage.second };

        // Press and release without moving, on the first row, the second row and the microphone.
        // Selection ends on row 1, the last source clicked, and no instance sees a gesture.
        for (const auto point : { h->instrumentScreenPosition (0), h->instrumentScreenPosition (1), h->microphoneScreenPosition() })
        {
            h->mouseDown (mouseAt (*h, point, leftButton));
            h->mouseUp (mouseAt (*h, point, {}));
        }
        EXPECT_EQ (h->selectedRow, 1);
        for (const auto* p : { &h.processor, &stage.first, &stage.second })
            EXPECT_EQ (spy.totalBegins (*p), 0);
    }
}

// An instance that goes away while a drag moves it closes its own gestures;
// the drag goes on without it.
TEST (StageInteraction, AnInstanceRemovedMidDragHasItsGesturesClosed)
{
    // Counts without ever detaching: the instance it listens to goes first.
    struct Tally : juce::AudioProcessorListener
    {
        // Declared before the other processor, so it is destroyed after it. It never removes
        // itself from a processor that is already gone.
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++begins; }
        void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { ++ends; }
        int begins = 0, ends = 0;
    } tally;

    auto other = std::make_unique<VelmoraProcessor>();
    other->setParameterByIndex (param::x, -0.5f);
    other->setParameterByIndex (param::depth, 0.3f);
    EditorHarness h (true);
    h->stopTimer();
    h->timerCallback();
    other->addListener (&tally);
    GestureSpy spy { &h.processor };

    // Finds the row that shows the other instance, by its id.
    int row = -1;
    for (int i = 0; i < h->stageTree.getNumChildren(); ++i)
        if (h.row (i)["id"].toString() == other->getInstanceId())
            row = i;
    ASSERT_GE (row, 0);

    // Every row moves, this instance's too.
    const auto start = h->instrumentScreenPosition (row);
    h->mouseDown (mouseAt (*h, start, shiftLeftButton));
    h->mouseDrag (mouseAt (*h, start + juce::Point<float> (20.0f, -10.0f), shiftLeftButton));
    // Shift-drag moves every row, so the other instance has x and depth open: two begins.
    ASSERT_EQ (tally.begins, 2);

    // Destroying it closes both of its gestures at once.
    other.reset();
    EXPECT_EQ (tally.ends, 2);

    // The next tick drops its row. The drag goes on, and this instance's gestures still balance at
    // the release.
    h->timerCallback();
    h->mouseDrag (mouseAt (*h, start + juce::Point<float> (40.0f, -20.0f), shiftLeftButton));
    h->mouseUp (mouseAt (*h, start, {}));
    EXPECT_GT (spy.totalBegins (h.processor), 0);
    for (int index = 0; index < kNumParameters; ++index)
        EXPECT_EQ (spy.begins (h.processor, index), spy.ends (h.processor, index));
}

TEST (StageInteraction, AnArrowKeyDuringADragOpensNoSecondGesture)
{
    for (const bool dawTracks : { false, true })
    {
        SCOPED_TRACE (dawTracks ? "DAW tracks" : "layout");
        LinkedStage stage (dawTracks);
        auto& h = stage.h;
        // Layout mode drags the assigned symbol, "DAW tracks" mode the first instance.
        VelmoraProcessor& moved = dawTracks ? stage.first : h.processor;
        GestureSpy spy { &moved };

        const auto start = h->instrumentScreenPosition (0);
        h->mouseDown (mouseAt (*h, start, leftButton));
        h->mouseDrag (mouseAt (*h, start + juce::Point<float> (20.0f, -10.0f), leftButton));
        const float before = moved.getRawParameter (param::x);
        // A shift-right arrow mid-drag still moves the dragged instance's x, but within the
        // gesture the drag already holds. There is one begin and one end per parameter, never two
        // open at once.
        EXPECT_TRUE (h->keyPressed (juce::KeyPress (juce::KeyPress::rightKey, juce::ModifierKeys::shiftModifier, 0)));
        EXPECT_GT (moved.getRawParameter (param::x), before);
        h->mouseDrag (mouseAt (*h, start + juce::Point<float> (40.0f, -20.0f), leftButton));
        h->mouseUp (mouseAt (*h, start + juce::Point<float> (40.0f, -20.0f), {}));

        for (const int index : { param::x, param::depth })
        {
            EXPECT_EQ (spy.begins (moved, index), 1);
            EXPECT_EQ (spy.ends (moved, index), 1);
        }
        EXPECT_EQ (spy.deepest (moved), 1);
    }
}

TEST (StageInteraction, WheelStepsWithinOneTickAddUpOnALinkedInstance)
{
    const auto alt = juce::ModifierKeys (juce::ModifierKeys::altModifier);
    const auto shift = juce::ModifierKeys (juce::ModifierKeys::shiftModifier);
    struct Case { const char* what; juce::ModifierKeys mods; float delta; int index; float expected; };
    // Three alt steps of 0.25 give 3 × 0.25 × 90 = 67.5 degrees of yaw. Three shift steps of −0.1
    // take 3 × 0.1 × 0.5 = 0.15 off the default width.
    const Case cases[] {
        { "alt turns", alt, 0.25f, param::yaw, 3 * 0.25f * 90.0f },
        { "shift widens", shift, -0.1f, param::width, ParameterTable[param::width].defaultValue - 3 * 0.1f * 0.5f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        LinkedStage stage (true);
        auto& h = stage.h;
        h->sourceList.selectRow (0);

        for (int step = 0; step < 3; ++step)
            h->mouseWheelMove (mouseAt (*h, stageCentre, c.mods), wheel (c.delta));

        // The steps add up on the first instance's raw parameter while this instance's stays at
        // its default. The row shows the sum only after the next tick.
        EXPECT_NEAR (stage.first.getRawParameter (c.index), c.expected, 1.0e-4f);
        EXPECT_NEAR (h.parameter (c.index), ParameterTable[(size_t) c.index].defaultValue, 1.0e-5f);
        h->timerCallback();
        EXPECT_NEAR ((float) h.row (0)[ParameterTable[(size_t) c.index].id], c.expected, 1.0e-4f);
    }
}

namespace
{
// The editor in a host's window: a parent component on the desktop stands for
// the plug-in wrapper's, which the window system's focus events go to.
struct EditorInHostWindow
{
    // The editor is placed in a plain component added to the desktop, so the peer's focus and key
    // events go through the framework's normal routing. The destructor removes it from the desktop
    // again.
    explicit EditorInHostWindow (VelmoraEditor& e) : editor (e)
    {
        window.setSize (e.getWidth(), e.getHeight());
        window.addAndMakeVisible (editor);
        window.addToDesktop (0);
        window.setVisible (true);
    }

    ~EditorInHostWindow() { window.removeFromDesktop(); }

    // Dereferences the peer, which exists once the constructor has added the window to the
    // desktop.
    juce::ComponentPeer& peer() { return *window.getPeer(); }

    // The field opens and takes the focus; then the host's window, settling,
    // sends the focus event it had owed since before: the framework hands the
    // focus back to the editor, which had it then, and the field stays open.
    juce::TextEditor& openFieldThenLoseItsFocus (juce::Label& label)
    {
        // Order matters here. The editor takes the focus, the window loses and regains it, and the
        // field opens and takes the focus. The late focus gain then moves focus back to the
        // editor, leaving the field open but unfocused.
        peer().grabFocus();
        editor.grabKeyboardFocus();
        peer().handleFocusLoss();
        peer().grabFocus();
        label.showEditor();
        peer().handleFocusGain();
        return *label.getCurrentTextEditor();
    }

    // Keys as the window system delivers them to the window.
    void type (const juce::String& text)
    {
        // Each character goes to the peer as a key press carrying that character as its text.
        for (auto c : text)
            peer().handleKeyPress (juce::KeyPress (c, {}, c));
    }

    VelmoraEditor& editor;
    juce::Component window;
};

juce::Label& valueBoxOf (juce::Slider& slider)
{
    // Returns the slider's first Label child, its value box. A slider without one throws, which
    // fails the test.
    for (auto* child : slider.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            return *label;
    throw std::runtime_error ("slider without a value box");
}

struct OpenFieldCase
{
    const char* field;
    std::function<juce::Label& (VelmoraEditor&)> label;
};

// Both kinds of field are tried: the source name label and the value box of the second slider.
const OpenFieldCase openFieldCases[] {
    { "source name", [] (VelmoraEditor& e) -> juce::Label& { return e.nameLabel; } },
    { "slider value box", [] (VelmoraEditor& e) -> juce::Label& { return valueBoxOf (e.sliders[1]); } },
};
} // namespace

TEST (StageInteraction, KeysTypedIntoAnOpenFieldReachItAfterTheHostTookItsFocus)
{
    for (const auto& c : openFieldCases)
    {
        EditorHarness h;
        EditorInHostWindow host (*h);
        auto& label = c.label (*h);
        // Confirms the setup really left the field without focus before anything is typed.
        ASSERT_FALSE (host.openFieldThenLoseItsFocus (label).hasKeyboardFocus (false)) << c.field;
        const auto before = h->instrumentScreenPosition (h->selectedRow);

        // Typing 0.47, a backspace and then 5 must leave 0.45 in the field. The left arrow moves
        // the caret there instead of nudging the selected source, which must not move at all.
        host.type ("0.47");
        host.peer().handleKeyPress (juce::KeyPress (juce::KeyPress::backspaceKey));
        host.type ("5");
        host.peer().handleKeyPress (juce::KeyPress (juce::KeyPress::leftKey));

        // Still open, with the typed text and the focus; the source stayed.
        auto* field = label.getCurrentTextEditor();
        ASSERT_NE (field, nullptr) << c.field;
        EXPECT_EQ (field->getText(), "0.45") << c.field;
        EXPECT_TRUE (field->hasKeyboardFocus (false)) << c.field;
        EXPECT_TRUE (pointsNear (h->instrumentScreenPosition (h->selectedRow), before, 0.0f)) << c.field;
    }
}

TEST (StageInteraction, AnOpenFieldTakesItsFocusBackOnTheNextTick)
{
    for (const auto& c : openFieldCases)
    {
        EditorHarness h;
        EditorInHostWindow host (*h);
        auto& field = host.openFieldThenLoseItsFocus (c.label (*h));
        ASSERT_FALSE (field.hasKeyboardFocus (false)) << c.field;
        field.setHighlightedRegion ({ 1, 3 });

        // The peer regains focus, and then a single tick must hand the focus back to the
        // still-open field without losing its highlighted range from 1 to 3.
        host.peer().grabFocus(); // the host's window has settled, with the plug-in's window focused
        h->timerCallback();

        EXPECT_TRUE (field.hasKeyboardFocus (false)) << c.field;
        EXPECT_EQ (field.getHighlightedRegion(), juce::Range<int> (1, 3)) << c.field;
    }
}
