/*
 * Tests of the editor as a window, each opening an editor through the fixture and checking its
 * controls or the state. They cover the design size and its limits, and the size it opens at for a
 * display's work area. They also cover scaling of the face with the window, tooltip placement,
 * controls starting from saved view properties, and switching between layout and DAW tracks modes.
 * Artwork choice, the camera buttons and what closing does during a drag or an open dialog are
 * covered too. OneScreen replaces the desktop's display list for a test's duration. childPlaces
 * snapshots every child's bounds, transform and visibility so that two layouts can be compared.
 */
#include "EditorFixture.h"
#include "registry/InstanceRegistry.h"

#include <gtest/gtest.h>

#include <typeinfo>


using namespace velmora;
using namespace velmora::test;

namespace
{
// getLocalPoint applies every transform between the child and the editor, so the result is where
// the child's top left appears in the window.
juce::Point<float> windowPosition (VelmoraEditor& editor, juce::Component& child)
{
    return editor.getLocalPoint (&child, juce::Point<float>());
}

// For the life of the object the desktop is one screen of the given size and
// work area: the editor opens on it as on the screen under the mouse.
class OneScreen
{
public:
    // const_cast reaches the desktop's display list so it can be replaced with one screen, and
    // saved keeps the previous list. Each destructor restores the list it saw when it was made, so
    // nested instances must end in reverse order.
    OneScreen (juce::Rectangle<int> screen, juce::Rectangle<int> workArea)
        : displays (const_cast<juce::Displays&> (juce::Desktop::getInstance().getDisplays())),
          saved (displays.displays)
    {
        juce::Displays::Display display;
        display.isMain = true;
        display.totalArea = screen;
        display.userArea = workArea;
        // The physical top left equals the logical one because the scale is 1.
        display.topLeftPhysical = screen.getTopLeft();
        display.scale = 1.0;
        display.dpi = 96.0;
        displays.displays = { display };
    }

    ~OneScreen() { displays.displays = saved; }

private:
    juce::Displays& displays;
    juce::Array<juce::Displays::Display> saved;
};

// Where each child of the editor is drawn in the window, and what it is.
struct ChildPlace
{
    // what holds the type name, the child index and any button text. It is read only in trace
    // messages, so that a failing comparison names the control.
    juce::String what;
    juce::Rectangle<int> bounds;
    juce::AffineTransform transform;
    bool visible;
};

std::vector<ChildPlace> childPlaces (VelmoraEditor& editor)
{
    std::vector<ChildPlace> places;
    for (auto* child : editor.getChildren())
    {
        // The index tells apart children of the same type. typeid names differ between compilers,
        // so they serve only for reading.
        auto what = juce::String (typeid (*child).name()) + " " + juce::String (places.size());
        if (auto* button = dynamic_cast<juce::Button*> (child))
            what << " \"" << button->getButtonText() << "\"";
        places.push_back ({ what, child->getBoundsInParent(), child->getTransform(), child->isVisible() });
    }
    return places;
}
} // namespace

// The design size is 1440 x 900 at scale 1. The limits are 0.7 and 1.5 times it (1440 × 0.7 =
// 1008, 900 × 1.5 = 1350), with the fixed ratio 1440 / 900 = 1.6.
TEST (EditorWindow, CreateEditorOpensTheProductEditorAtDesignSize)
{
    EditorFixture f;
    auto& e = f.editor();
    EXPECT_EQ (e.getWidth(), 1440);
    EXPECT_EQ (e.getHeight(), 900);
    EXPECT_FLOAT_EQ (e.uiScale, 1.0f);
    EXPECT_TRUE (e.isResizable());
    EXPECT_TRUE (e.getWantsKeyboardFocus());

    auto* constrainer = e.getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    EXPECT_EQ (constrainer->getMinimumWidth(), 1008);
    EXPECT_EQ (constrainer->getMinimumHeight(), 630);
    EXPECT_EQ (constrainer->getMaximumWidth(), 2160);
    EXPECT_EQ (constrainer->getMaximumHeight(), 1350);
    EXPECT_DOUBLE_EQ (constrainer->getFixedAspectRatio(), 1.6);
}

// The editor opens at the largest size of its proportions that fits the work
// area of its display, with room for the host's window frame, within its limits.
TEST (EditorWindow, OpeningSizeFitsTheDisplaysWorkArea)
{
    struct Case { const char* display; juce::Rectangle<int> workArea; int width, height; };
    // Every expected size keeps 8:5, for example 1056 × 5 = 5280 = 660 × 8. A large work area
    // still gives the design size 1440 x 900, and a 1024 x 600 area gives the 1008 x 630 minimum.
    const Case cases[] = {
        { "1920 x 1080 with a panel", { 0, 0, 1920, 1048 }, 1440, 900 },
        { "3840 x 2160",              { 0, 0, 3840, 2160 }, 1440, 900 },
        { "1366 x 768 with a panel",  { 0, 28, 1366, 740 }, 1056, 660 },
        { "1280 x 800",               { 0, 0, 1280, 800 },  1152, 720 },
        { "1024 x 600, too small",    { 0, 0, 1024, 600 },  1008, 630 },
        { "a second display, right",  { 1920, 0, 1600, 900 }, 1312, 820 },
    };
    for (const auto& c : cases)
    {
        const auto size = VelmoraEditor::openingSize (c.workArea);
        EXPECT_EQ (size.getWidth(), c.width) << c.display;
        EXPECT_EQ (size.getHeight(), c.height) << c.display;
        EXPECT_EQ (size.getWidth() * 5, size.getHeight() * 8) << c.display;
    }
}

// An editor that opens below its design size (a laptop's screen) shows at
// once what a resize to that size shows: every control in its scaled place,
// none at design size over its neighbours or off the window.
TEST (EditorWindow, OpeningBelowTheDesignSizeLaysOutEveryControl)
{
    struct Case { const char* screen; juce::Rectangle<int> total, workArea; };
    const Case cases[] = {
        { "1366 x 768",              { 0, 0, 1366, 768 }, { 0, 0, 1366, 768 } },
        { "1366 x 768 with a panel", { 0, 0, 1366, 768 }, { 0, 28, 1366, 740 } },
        { "1280 x 800",              { 0, 0, 1280, 800 }, { 0, 0, 1280, 800 } },
        { "1024 x 600, too small",   { 0, 0, 1024, 600 }, { 0, 0, 1024, 600 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.screen);
        // OneScreen is declared before the fixture, so the editor sees the single screen when it
        // opens, and the screen is restored only after the editor has gone.
        const OneScreen screen (c.total, c.workArea);
        EditorFixture f;
        auto& e = f.editor();
        const auto opening = VelmoraEditor::openingSize (c.workArea);
        ASSERT_EQ (e.getWidth(), opening.getWidth());
        ASSERT_EQ (e.getHeight(), opening.getHeight());
        // Each case must open below the design size, or the comparison would not exercise the
        // scaled layout.
        ASSERT_LT (e.uiScale, 1.0f);
        const auto atOpening = childPlaces (e);

        // Growing and shrinking back makes the editor lay out through its normal resize at the
        // opening size. The snapshot after that must match the one taken at opening, child by
        // child and in the same order.
        e.setSize (opening.getWidth() + 160, opening.getHeight() + 100);
        e.setSize (opening.getWidth(), opening.getHeight());
        const auto afterResize = childPlaces (e);

        ASSERT_EQ (atOpening.size(), afterResize.size());
        for (size_t i = 0; i < atOpening.size(); ++i)
        {
            const auto& opened = atOpening[i];
            const auto& resized = afterResize[i];
            SCOPED_TRACE (resized.what.toStdString());
            EXPECT_EQ (opened.bounds, resized.bounds);
            EXPECT_TRUE (opened.transform == resized.transform);
            // Hidden children are exempt from the check that they lie inside the window.
            if (opened.visible)
                EXPECT_TRUE (e.getLocalBounds().contains (opened.bounds)) << opened.bounds.toString();
        }
    }
}

TEST (EditorWindow, WindowSizeScalesTheWholeFaceButNotTheResizerCorner)
{
    struct Case { int width, height; float scale; };
    // The scale follows the window: 1008 / 1440 = 0.7 and 2160 / 1440 = 1.5. For 1600 x 900 the
    // expected 1.0 matches the height ratio 900 / 900, not the width ratio 1600 / 1440 ≈ 1.11.
    const Case cases[] = {
        { 1008, 630, 0.7f },
        { 2160, 1350, 1.5f },
        { 1440, 900, 1.0f },
        { 1600, 900, 1.0f }, // a host that ignores the aspect ratio
    };

    EditorFixture f;
    auto& e = f.editor();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height));
        e.setSize (c.width, c.height);
        EXPECT_NEAR (e.uiScale, c.scale, 1.0e-6f);

        // Design bounds times the scale, anchored at the top left.
        const auto slider = windowPosition (e, e.sliders[2]);
        // windowPosition includes the transform, so the slider's design place, x 1140 and y 407 +
        // 2 × 57 for index 2, is multiplied by the scale.
        EXPECT_NEAR (slider.x, 1140.0f * c.scale, 1.0e-3f);
        EXPECT_NEAR (slider.y, (407.0f + 2 * 57.0f) * c.scale, 1.0e-3f);
        const auto status = windowPosition (e, e.statusLabel);
        EXPECT_NEAR (status.x, 240.0f * c.scale, 1.0e-3f);
        EXPECT_NEAR (status.y, 822.0f * c.scale, 1.0e-3f);
        // The list's bounds within its parent keep these design values at every scale.
        EXPECT_EQ (e.sourceList.getBounds(), juce::Rectangle<int> (8, 130, 208, 635));

        // Nothing but the background beyond the scaled design space.
        const auto* corner = e.getChildComponent (0);
        // corner starts at child 0 only so that it holds something. The loop replaces it with the
        // ResizableCornerComponent it finds, and the assert below checks that one was found.
        for (auto* child : e.getChildren())
        {
            if (dynamic_cast<juce::ResizableCornerComponent*> (child) != nullptr)
            {
                corner = child;
                continue;
            }
            // Every other child ends within the scaled design width, plus a pixel for rounding: at
            // scale 1.5 that is ceil(2160) + 1 = 2161. At 1600 x 900 the last 160 px on the right
            // are left to the background.
            EXPECT_LE (child->getBoundsInParent().getRight(), (int) std::ceil (1440.0f * c.scale) + 1);
        }

        ASSERT_NE (dynamic_cast<const juce::ResizableCornerComponent*> (corner), nullptr);
        // The corner is never scaled. It has an identity transform and is always 18 x 18 in the
        // bottom right, at (2142, 1332) for a 2160 x 1350 window.
        EXPECT_TRUE (corner->getTransform().isIdentity());
        EXPECT_EQ (corner->getBounds(), juce::Rectangle<int> (c.width - 18, c.height - 18, 18, 18));
    }
}

// The two tooltips appear next to the mouse in window pixels, whatever the
// scale of the face under it, and stay inside the editor.
TEST (EditorWindow, TooltipsAppearNextToTheMouseAtEveryWindowScale)
{
    EditorFixture f;
    auto& e = f.editor();
    auto& tip = e.tooltipWindow;
    ASSERT_EQ (tip.getParentComponent(), &e);
    EXPECT_FALSE (tip.isVisible());
    // The window is moved off the origin, so screen coordinates differ from the editor's own.
    e.setTopLeftPosition (40, 30);

    struct Case { int width, height; juce::Component* control; };
    const Case cases[] = {
        { 1008, 630, &e.dawTracksToggle },
        { 2160, 1350, &e.dawTracksToggle },
        { 1440, 900, &e.addInstrumentBox },
        { 1008, 630, &e.addInstrumentBox },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height));
        e.setSize (c.width, c.height);
        // Both controls must be tooltip clients with non-empty text, or the case would test
        // nothing.
        auto* client = dynamic_cast<juce::TooltipClient*> (c.control);
        ASSERT_NE (client, nullptr);
        ASSERT_TRUE (client->getTooltip().isNotEmpty());

        // The mouse is at the control's centre in screen pixels, after the face's scale has been
        // applied.
        const auto mouse = c.control->localPointToGlobal (c.control->getLocalBounds().getCentre());
        tip.displayTip (mouse, client->getTooltip());
        ASSERT_TRUE (tip.isVisible());
        // The tooltip is a child of the editor but is not scaled with the face.
        EXPECT_TRUE (tip.getTransform().isIdentity());

        // Right of and below a mouse in the upper half of the window, above it in the lower half.
        const auto shown = tip.getScreenBounds();
        const bool lowerHalf = mouse.y > e.getScreenBounds().getCentreY();
        // x is always 24 px right of the mouse. Vertically, the tip's top is 6 px below the mouse
        // in the upper half, or its bottom is 6 px above it in the lower half.
        EXPECT_EQ (shown.getX(), mouse.x + 24);
        EXPECT_EQ (lowerHalf ? shown.getBottom() : shown.getY(), lowerHalf ? mouse.y - 6 : mouse.y + 6);
        EXPECT_TRUE (e.getScreenBounds().contains (shown));
        tip.hideTip();
    }
}

TEST (EditorWindow, ControlsStartFromTheSavedView)
{
    struct Case
    {
        // A void var leaves the property out of the state. The strings "1", "0" and "2" are how
        // values come back from XML, and they must read the same as bools and ints.
        juce::var topView, snapGrid, venuePreset, spatialFields;
        bool top, snap, fields;
        int venueId;
        juce::String venueText;
    };
    const Case cases[] = {
        { {}, {}, {}, {}, false, false, true, 1, "Scoring Stage" }, // a fresh instance
        { true, true, 3, false, true, true, false, 3, "Grand Hall" },
        { "1", "0", "2", "1", true, false, true, 2, "Chamber Room" }, // as read back from XML
        { false, false, 7, true, false, false, true, 0, "" },          // unknown venue: the prompt shows
    };

    for (const auto& c : cases)
    {
        VelmoraProcessor p;
        auto state = p.parameters.state;
        // Every case opens in layout mode.
        state.setProperty ("liveView", false, nullptr);
        const std::pair<const char*, const juce::var*> props[] = {
            { "topView", &c.topView }, { "snapGrid", &c.snapGrid }, { "venuePreset", &c.venuePreset }, { "spatialFields", &c.spatialFields }
        };
        for (const auto& [name, value] : props)
            if (! value->isVoid())
                state.setProperty (name, *value, nullptr);

        // The editor is built from the state just written, and the unique_ptr owns it.
        std::unique_ptr<juce::AudioProcessorEditor> opened (p.createEditorIfNeeded());
        auto& e = dynamic_cast<VelmoraEditor&> (*opened);
        SCOPED_TRACE (c.venueText);
        EXPECT_EQ (e.topViewToggle.getToggleState(), c.top);
        EXPECT_EQ (e.snapToggle.getToggleState(), c.snap);
        EXPECT_EQ (e.fieldsToggle.getToggleState(), c.fields);
        // The grid toggle starts on in every case, whatever the state holds.
        EXPECT_TRUE (e.gridToggle.getToggleState());
        EXPECT_EQ (e.venueBox.getSelectedId(), c.venueId);
        EXPECT_EQ (e.venueBox.getText(), c.venueText);
        // The unknown venue 7 selects nothing (id 0, empty text), so the box shows this prompt.
        EXPECT_EQ (e.venueBox.getTextWhenNothingSelected(), "Algorithmic venue preset");
        EXPECT_EQ (e.sectionBox.getText(), "Mix controls");
        EXPECT_EQ (e.statusLabel.getText(), "OUTPUT  /  Stereo / classic");
        EXPECT_EQ (e.addInstrumentBox.getTextWhenNothingSelected(), "+ Add layout instrument");
        // 17 items, whose ids map to the artwork index stored on a row as id - 2 in the artwork
        // tests below. So id 1, "Auto / track name", stores -1.
        EXPECT_EQ (e.artworkBox.getNumItems(), 17);
        EXPECT_EQ (e.artworkBox.getItemText (0), "Auto / track name");
        EXPECT_EQ (e.artworkBox.getItemText (16), "Audio source");
        // Tells the processor its active editor is going away before the unique_ptr deletes it at
        // the end of the iteration.
        p.editorBeingDeleted (opened.get());
    }
}

TEST (EditorWindow, TogglesWriteTheirStateProperties)
{
    EditorFixture f;
    auto& e = f.editor();
    const std::pair<juce::ToggleButton*, const char*> toggles[] = {
        { &e.topViewToggle, "topView" }, { &e.snapToggle, "snapGrid" }, { &e.fieldsToggle, "spatialFields" }
    };
    for (const auto& [toggle, property] : toggles)
    {
        // Each toggle is flipped and flipped back with synchronous notification, so the state must
        // hold each value right after each call.
        const bool before = toggle->getToggleState();
        toggle->setToggleState (! before, juce::sendNotificationSync);
        EXPECT_EQ ((bool) f.state()[property], ! before) << property;
        toggle->setToggleState (before, juce::sendNotificationSync);
        EXPECT_EQ ((bool) f.state()[property], before) << property;
    }

    // "1 m grid" lasts only as long as the editor.
    e.gridToggle.setToggleState (false, juce::sendNotificationSync);
    // Turning the grid off writes nothing to the state; it is checked under the name "gridToggle".
    EXPECT_FALSE (f.state().hasProperty ("gridToggle"));
}

TEST (EditorWindow, OpeningModeFollowsTheStateAndTheRegistrySlot)
{
    {
        // fromState leaves "liveView" unset, and the editor then opens in DAW tracks mode.
        EditorFixture f (EditorMode::fromState); // no "liveView" yet: DAW tracks by default
        EXPECT_TRUE (f.editor().liveView);
        EXPECT_TRUE (f.editor().dawTracksToggle.getToggleState());
        EXPECT_FALSE (f.editor().addInstrumentBox.isEnabled());
        // A tree of type "LiveScene" is the live scene, not the layout.
        EXPECT_EQ (f.editor().stageTree.getType().toString(), "LiveScene");
        // The layout exists all the same, made while the editor was still in layout mode.
        EXPECT_EQ (f.layout().getNumChildren(), 12);
    }
    {
        EditorFixture f (EditorMode::layout);
        EXPECT_FALSE (f.editor().liveView);
        EXPECT_FALSE (f.editor().dawTracksToggle.getToggleState());
        EXPECT_TRUE (f.editor().addInstrumentBox.isEnabled());
        EXPECT_EQ (f.editor().stageTree, f.layout());
    }
    {
        // While FullRegistry lives, the processor has slot -1. DAW tracks mode then cannot open
        // even though the fixture asked for it, and the editor falls back to layout mode without
        // rewriting "liveView".
        FullRegistry full;
        EditorFixture f (EditorMode::dawTracks);
        ASSERT_EQ (f.proc().getRegistrySlot(), -1);
        EXPECT_FALSE (f.editor().liveView);
        EXPECT_FALSE (f.editor().dawTracksToggle.getToggleState());
        EXPECT_TRUE (f.editor().addInstrumentBox.isEnabled());
        EXPECT_TRUE ((bool) f.state()["liveView"]); // not rewritten
    }
}

TEST (EditorWindow, DawTracksToggleSwitchesBetweenLayoutAndLiveScene)
{
    EditorFixture f (EditorMode::dawTracks);
    auto& e = f.editor();

    // Switching off writes false to "liveView", points stageTree back at the state's layout object
    // and enables the layout editing controls.
    e.dawTracksToggle.setToggleState (false, juce::sendNotificationSync);
    EXPECT_FALSE (e.liveView);
    EXPECT_FALSE ((bool) f.state()["liveView"]);
    EXPECT_EQ (e.stageTree, f.layout());
    EXPECT_EQ (e.getNumRows(), 12);
    EXPECT_TRUE (e.addInstrumentBox.isEnabled());
    EXPECT_TRUE (e.removeButton.isEnabled());

    e.dawTracksToggle.setToggleState (true, juce::sendNotificationSync);
    EXPECT_TRUE (e.liveView);
    EXPECT_TRUE ((bool) f.state()["liveView"]);
    EXPECT_EQ (e.stageTree.getType().toString(), "LiveScene");
    // Switching on again gives a live scene of one row, because no other instance exists in this
    // test. The layout-only controls are disabled.
    EXPECT_EQ (e.getNumRows(), 1);
    EXPECT_FALSE (e.addInstrumentBox.isEnabled());
    EXPECT_FALSE (e.removeButton.isEnabled());
    EXPECT_EQ (f.layout().getNumChildren(), 12); // untouched while DAW tracks are shown
}

TEST (EditorWindow, DawTracksCanBeSwitchedOnWithoutARegistrySlot)
{
    // Without a slot the live scene has no rows. The inspector then shows its empty-row defaults:
    // the name "Instrument", artwork item 1 and a disabled assign button.
    FullRegistry full;
    EditorFixture f (EditorMode::layout);
    auto& e = f.editor();
    ASSERT_EQ (f.proc().getRegistrySlot(), -1);

    e.dawTracksToggle.setToggleState (true, juce::sendNotificationSync);
    EXPECT_TRUE (e.liveView);
    EXPECT_EQ (e.stageTree.getType().toString(), "LiveScene");
    EXPECT_EQ (e.getNumRows(), 0);
    EXPECT_FALSE (e.addInstrumentBox.isEnabled());
    EXPECT_EQ (e.nameLabel.getText(), "Instrument");
    EXPECT_EQ (e.artworkBox.getSelectedId(), 1);
    EXPECT_FALSE (e.assignButton.isEnabled());
}

TEST (EditorWindow, ArtworkSelectorStoresTheIndexOnTheSelectedRow)
{
    struct Case { int itemId; int artwork; };
    // The box notifies only when the id changes, so each case differs from the one before. Ids map
    // to artwork as id - 2: 17 gives 15, and 1 gives -1.
    const Case cases[] = { { 17, 15 }, { 1, -1 }, { 2, 0 }, { 4, 2 } }; // each differs from the one before

    EditorFixture f (EditorMode::layout);
    auto& e = f.editor();
    f.selectRow (3);
    for (const auto& c : cases)
    {
        e.artworkBox.setSelectedId (c.itemId, juce::sendNotificationSync);
        EXPECT_EQ ((int) f.layout().getChild (3)["artwork"], c.artwork) << e.artworkBox.getText();
        // Only the selected row 3 receives artwork, and row 0 never gains the property.
        EXPECT_FALSE (f.layout().getChild (0).hasProperty ("artwork"));
    }
}

TEST (EditorWindow, ArtworkSelectorInDawModeReachesTheRowsInstance)
{
    VelmoraProcessor other;
    EditorFixture f (EditorMode::dawTracks);
    auto& e = f.editor();
    // With one other processor the scene holds two rows, with that instance at row 0.
    ASSERT_EQ (e.getNumRows(), 2);
    ASSERT_EQ (e.stageTree.getChild (0)["id"].toString(), other.getInstanceId());
    e.sourceList.selectRow (0);

    e.artworkBox.setSelectedId (17, juce::sendNotificationSync);
    // The choice goes both to the row and, through the registry, to that instance alone. Every
    // other instance in group 1 keeps -1.
    EXPECT_EQ ((int) e.stageTree.getChild (0)["artwork"], 15);
    for (const auto& info : InstanceRegistry::get().snapshotGroup (1))
        EXPECT_EQ (info.artwork, info.id == other.getInstanceId().toStdString() ? 15 : -1);

    // The next rebuild shows what the instance now reports.
    e.rebuildLiveScene();
    // The rebuild reads artwork back from the registry, so the box selects 17 again.
    EXPECT_EQ (e.artworkBox.getSelectedId(), 17);
}

TEST (EditorWindow, FitRestoresTheCameraAndSavesTheAngles)
{
    EditorFixture f;
    auto& e = f.editor();
    e.viewYaw = 1.3f;
    e.viewElevation = 1.4f;
    e.viewZoom = 2.4f;
    e.viewPan = { 120.0f, -35.0f };

    // Calling onClick directly runs the same handler as a click.
    e.fitButton.onClick();

    // Fit always returns to yaw -0.28, elevation 0.72, zoom 1 and no pan. Only the angles are
    // written to the state, with the yaw as a double.
    EXPECT_FLOAT_EQ (e.viewYaw, -0.28f);
    EXPECT_FLOAT_EQ (e.viewElevation, 0.72f);
    EXPECT_FLOAT_EQ (e.viewZoom, 1.0f);
    EXPECT_EQ (e.viewPan, juce::Point<float>());
    EXPECT_TRUE (f.state()["cameraYaw"].isDouble());
    EXPECT_NEAR ((double) f.state()["cameraYaw"], -0.28, 1.0e-6);
    EXPECT_NEAR ((double) f.state()["cameraElevation"], 0.72, 1.0e-6);
}

TEST (EditorWindow, ClosingDuringADragOfTheAssignedSymbolEndsThePositionGesture)
{
    EditorFixture f (EditorMode::layout);
    HostEventLog log (f.proc());

    auto& e = f.editor();
    // The drag starts at the assigned symbol's design position times the scale, in window pixels
    // like a real mouse.
    const auto start = e.instrumentScreenPosition (e.findAssignedIndex()) * e.uiScale;
    const auto at = [&] (juce::Point<float> p, juce::ModifierKeys mods)
    {
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p, mods,
                                 juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                 juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                                 juce::MouseInputSource::defaultTiltY, &e, &e, juce::Time::getCurrentTime(), p,
                                 juce::Time::getCurrentTime(), 1, false);
    };
    const juce::ModifierKeys left (juce::ModifierKeys::leftButtonModifier);
    const auto end = start + juce::Point<float> (20.0f, -10.0f);
    // Both points go back to design space before screenToStage, and the difference of the two
    // stage places is the move the parameters must show.
    const auto startPlace = e.screenToStage (start / e.uiScale, -1.0f);
    const auto endPlace = e.screenToStage (end / e.uiScale, -1.0f);
    const float startX = f.parameter ("x"), startDepth = f.parameter ("depth");
    e.mouseDown (at (start, left));
    e.mouseDrag (at (end, left));
    // The editor is closed mid-drag with no mouseUp, so it must end both gestures itself.
    f.closeEditor();

    // The begin events for x and then depth come first, and the end events for x and then depth
    // come last. Whatever lies between is not checked.
    ASSERT_GE (log.events.size(), 4u);
    EXPECT_EQ (log.events[0], "begin x");
    EXPECT_EQ (log.events[1], "begin depth");
    EXPECT_EQ (log.events[log.events.size() - 2], "end x");
    EXPECT_EQ (log.events.back(), "end depth");

    // The instance stays where the drag left it, moved by what the mouse moved.
    EXPECT_NEAR (f.parameter ("x"), startX + (endPlace.x - startPlace.x), 1.0e-4f);
    EXPECT_NEAR (f.parameter ("depth"), startDepth + (endPlace.depth - startPlace.depth), 1.0e-4f);
    // Both parameters must move by more than 0.01, so the checks above cannot pass on a drag that
    // moved nothing.
    EXPECT_GT (std::abs (f.parameter ("x") - startX), 0.01f);
    EXPECT_GT (std::abs (f.parameter ("depth") - startDepth), 0.01f);
}

TEST (EditorWindow, SetOwnPositionIgnoresANonFinitePosition)
{
    EditorFixture f (EditorMode::layout);
    // With x not a number, the whole call is ignored, and depth stays at 0.22 rather than taking
    // 0.5.
    f.editor().setOwnPosition (std::numeric_limits<float>::quiet_NaN(), 0.5f);
    EXPECT_FLOAT_EQ (f.parameter ("x"), -0.65f);
    EXPECT_FLOAT_EQ (f.parameter ("depth"), 0.22f);
}

TEST (EditorWindow, SafePointerFindsTheEditorOnlyWhileItLives)
{
    EditorFixture f;
    // The editor comes back only while the pointer leads to a live VelmoraEditor. A Label gives
    // nullptr, and after the close the SafePointer itself reads null.
    juce::Component::SafePointer<juce::Component> pointer (&f.editor());
    EXPECT_EQ (VelmoraEditor::editorFromSafePointer (pointer), &f.editor());

    juce::Label notAnEditor;
    EXPECT_EQ (VelmoraEditor::editorFromSafePointer (juce::Component::SafePointer<juce::Component> (&notAnEditor)), nullptr);

    f.closeEditor();
    EXPECT_EQ (VelmoraEditor::editorFromSafePointer (pointer), nullptr);
}

TEST (EditorWindow, FocusSourceCentresTheSelectedSource)
{
    EditorFixture f (EditorMode::layout);
    auto& e = f.editor();
    const juce::Point<float> centre { 672.0f, 469.0f };
    // Row 10 first and then row 0, so the second focus starts from a pan that is already set.
    for (const int row : { 10, 0 })
    {
        f.selectRow (row);
        e.focusButton.onClick();
        const auto p = e.instrumentScreenPosition (row);
        EXPECT_NEAR (p.x, centre.x, 0.01f) << row;
        EXPECT_NEAR (p.y, centre.y, 0.01f) << row;

        // Already in the centre: the pan stays.
        const auto pan = e.viewPan;
        // A second click on a source already in the centre must leave the pan where it is.
        e.focusButton.onClick();
        EXPECT_NEAR (e.viewPan.x, pan.x, 0.01f);
        EXPECT_NEAR (e.viewPan.y, pan.y, 0.01f);
    }
    // The pan is not saved.
    EXPECT_FALSE (f.state().hasProperty ("viewPan"));

    // A row whose place is not a number (a hand-edited preset) leaves the view alone.
    e.stageTree.getChild (3).setProperty ("x", "nan", nullptr);
    // Row 3 now has a non-numeric x, and focusing it must leave the pan unchanged.
    f.selectRow (3);
    const auto pan = e.viewPan;
    e.focusButton.onClick();
    EXPECT_EQ (e.viewPan, pan);
}

TEST (EditorWindow, ArtworkChoiceSurvivesATimerTickBeforeItsChangeMessage)
{
    VelmoraProcessor other;
    EditorFixture f (EditorMode::dawTracks);
    auto& e = f.editor();
    // With the timer stopped, the test can put a tick between the box's change and its change
    // message.
    e.stopTimer(); // ticks come from the test alone

    struct Case { const VelmoraProcessor* instance; int itemId; };
    // The own row first, then the other row twice, the last time going back to item 1, which is
    // artwork -1.
    const Case cases[] { { &f.proc(), 6 }, { &other, 9 }, { &other, 1 } };
    for (const auto& c : cases)
    {
        const int row = rowOf (e, *c.instance);
        e.sourceList.selectRow (row);

        // As the item list does it: the box shows the item at once and posts its change.
        e.artworkBox.setSelectedId (c.itemId);
        // setSelectedId with no argument posts its change asynchronously. This tick runs before
        // that message, so it must not reset the box from the row, which still holds the old
        // artwork.
        f.tick();
        dispatchPendingMessages();

        // After dispatch the choice has reached the registry as id - 2, so item 9 gives 7.
        EXPECT_EQ (e.artworkBox.getSelectedId(), c.itemId);
        for (const auto& info : InstanceRegistry::get().snapshotGroup (1))
            if (info.id == c.instance->getInstanceId().toStdString())
                EXPECT_EQ (info.artwork, c.itemId - 2);
        // The next tick carries the registry value into the row of the stage tree.
        f.tick();
        EXPECT_EQ ((int) e.stageTree.getChild (row)["artwork"], c.itemId - 2);
        EXPECT_EQ (e.artworkBox.getSelectedId(), c.itemId);
    }
}

TEST (EditorWindow, ClosingWithAFileChooserOpenStopsTheTimerFirst)
{
    EditorFixture f;
    auto& e = f.editor();
    // The editor is viewed as its Timer so the listener can ask whether it is running.
    juce::Timer& timer = e;

    // The framework's own dialog, so that it is a component the test can watch.
    e.fileChooser = std::make_unique<juce::FileChooser> ("Save current track preset", juce::File(), "*.velmora", false);
    // Passing false for the native dialog makes the framework's own dialog the currently modal
    // component.
    e.fileChooser->launchAsync (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles,
                                [] (const juce::FileChooser&) {});
    auto* dialog = juce::Component::getCurrentlyModalComponent();
    ASSERT_NE (dialog, nullptr);

    struct Watch : juce::ComponentListener
    {
        explicit Watch (juce::Timer& t) : timer (t) {}
        void componentBeingDeleted (juce::Component&) override
        {
            deleted = true;
            timerRunning = timer.isTimerRunning();
        }
        juce::Timer& timer;
        bool deleted = false;
        // timerRunning starts true, so the check on it also fails if the dialog is never deleted.
        bool timerRunning = true;
    } watch (timer);
    dialog->addComponentListener (&watch);

    // Closing must stop the timer before the dialog is deleted, and leave no modal component
    // behind.
    f.closeEditor();
    EXPECT_TRUE (watch.deleted);
    EXPECT_FALSE (watch.timerRunning);
    EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr);
}
