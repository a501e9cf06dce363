/*
 * Tests of the editor's timer tick, which brings the stage in line with the processor. Each test
 * changes parameters or state, calls tick, and then checks the stage tree or the controls. The
 * assigned symbol follows automated position parameters, and a restored state reloads the layout.
 * The Load IR button and the status line follow the output layout. In DAW tracks mode the live
 * scene is rebuilt from other instances. Several tests show that a tick holds back while the user
 * drags, orbits, pans, edits the name or holds a slider.
 */
#include "EditorFixture.h"

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::test;

TEST (EditorTimer, AssignedSymbolFollowsAutomationBeyondATenThousandth)
{
    struct Case { float shift; bool follows; };
    // Shifts of 0.00005 stay under a ten-thousandth and leave the row where it was. Shifts of
    // 0.0002 and 0.5 pass it, and the row then takes the parameter values exactly. Both signs are
    // checked.
    const Case cases[] = { { 0.00005f, false }, { -0.00005f, false }, { 0.0002f, true }, { -0.0002f, true }, { 0.5f, true } };

    for (const auto& c : cases)
    {
        // A fresh fixture for each case, so each starts from the default place: the assigned
        // symbol in row 0 at x -0.65 and depth 0.22.
        EditorFixture f (EditorMode::layout);
        const auto row = f.layout().getChild (0);
        const double x0 = row["x"], depth0 = row["depth"];

        f.setParameter ("x", -0.65f + c.shift);
        f.setParameter ("depth", 0.22f + c.shift);
        f.tick();

        SCOPED_TRACE (c.shift);
        if (c.follows)
        {
            EXPECT_DOUBLE_EQ ((double) row["x"], (double) f.parameter ("x"));
            EXPECT_DOUBLE_EQ ((double) row["depth"], (double) f.parameter ("depth"));
        }
        else
        {
            EXPECT_DOUBLE_EQ ((double) row["x"], x0);
            EXPECT_DOUBLE_EQ ((double) row["depth"], depth0);
        }
        // Only the assigned symbol follows.
        EXPECT_NEAR ((double) f.layout().getChild (1)["x"], -0.27, 1.0e-6);
    }
}

TEST (EditorTimer, AssignedSymbolWithoutAFinitePlaceTakesTheParameters)
{
    // A hand-edited preset may hold words where numbers belong.
    for (const auto* text : { "nan", "inf" })
    {
        // A row holding such text has no finite place, and a single tick replaces both values with
        // the parameters.
        EditorFixture f (EditorMode::layout);
        auto row = f.layout().getChild (0);
        row.setProperty ("x", text, nullptr);
        row.setProperty ("depth", text, nullptr);
        f.tick();

        SCOPED_TRACE (text);
        EXPECT_DOUBLE_EQ ((double) row["x"], (double) f.parameter ("x"));
        EXPECT_DOUBLE_EQ ((double) row["depth"], (double) f.parameter ("depth"));
    }
}

TEST (EditorTimer, AutomationWaitsForASourceDragToEnd)
{
    EditorFixture f (EditorMode::layout);
    auto& e = f.editor();
    const auto row = f.layout().getChild (0);

    // Setting draggingSources directly puts the editor in mid-drag with no mouse events. The tick
    // must then keep x at -0.65 even though the parameter is 0.5.
    e.draggingSources = true;
    f.setParameter ("x", 0.5f);
    f.tick();
    EXPECT_NEAR ((double) row["x"], -0.65, 1.0e-6);

    // Once the flag clears, the next tick applies the value that was waiting.
    e.draggingSources = false;
    f.tick();
    EXPECT_NEAR ((double) row["x"], 0.5, 1.0e-6);
}

TEST (EditorTimer, RestoredStateReloadsTheLayoutOnTheNextTick)
{
    // A state saved elsewhere: three symbols, the third selected, another camera and view.
    VelmoraProcessor source;
    // The saved state is built on a second processor. It has layout rows with lower-case ids,
    // "harp" assigned, row 2 selected and changed view settings, and getStateInformation
    // serialises it.
    auto saved = source.parameters.state;
    juce::ValueTree layout ("StageLayout");
    for (const auto* name : { "Harp", "Celesta", "Piano" })
        layout.appendChild (juce::ValueTree ("Instrument").setProperty ("id", juce::String (name).toLowerCase(), nullptr)
                                                          .setProperty ("name", name, nullptr), nullptr);
    layout.setProperty ("assigned", "harp", nullptr).setProperty ("selected", 2, nullptr);
    saved.appendChild (layout, nullptr);
    saved.setProperty ("cameraYaw", 0.5, nullptr).setProperty ("topView", true, nullptr).setProperty ("venuePreset", 2, nullptr);
    juce::MemoryBlock blob;
    source.getStateInformation (blob);

    EditorFixture f (EditorMode::layout);
    auto& e = f.editor();
    f.proc().setStateInformation (blob.getData(), (int) blob.getSize());
    // setStateInformation alone leaves the editor on the twelve default rows, since the new state
    // is picked up only by the tick.
    EXPECT_EQ (e.getNumRows(), 12); // not before the tick

    f.tick();
    // After the tick, stageTree is the restored layout object itself, and the view controls show
    // the restored values. The assigned id "harp" resolves to row 0.
    EXPECT_EQ (e.stageTree, f.layout());
    EXPECT_EQ (e.getNumRows(), 3);
    EXPECT_EQ (e.selectedRow, 2);
    EXPECT_EQ (e.nameLabel.getText(), "Piano");
    EXPECT_FLOAT_EQ (e.viewYaw, 0.5f);
    EXPECT_TRUE (e.topViewToggle.getToggleState());
    EXPECT_EQ (e.venueBox.getSelectedId(), 2);
    EXPECT_EQ (e.findAssignedIndex(), 0);

    // That tick did not go on to the position check; the next one does.
    const auto first = f.layout().getChild (0);
    // The reloading tick stops before the position sync, so the assigned row still has no "x". The
    // following tick writes it from the parameter.
    EXPECT_FALSE (first.hasProperty ("x"));
    f.tick();
    EXPECT_NEAR ((double) first["x"], f.parameter ("x"), 1.0e-6);
}

TEST (EditorTimer, LayoutWithoutStageLayoutIsRebuilt)
{
    EditorFixture f (EditorMode::layout);
    f.state().removeChild (f.layout(), nullptr);
    f.tick();
    // With StageLayout removed from the state, the tick builds the twelve default rows anew and
    // points the editor at them.
    EXPECT_EQ (f.rowCount(), 12);
    EXPECT_EQ (f.editor().stageTree, f.layout());
}

TEST (EditorTimer, LoadIrNeedsStereoAndTheOwnRow)
{
    // The second processor shows up as a second row in DAW tracks mode.
    VelmoraProcessor remote;
    EditorFixture f (EditorMode::dawTracks);
    auto& e = f.editor();

    // Another instance's row selected: disabled even in stereo.
    e.sourceList.selectRow (rowOf (e, remote));
    f.tick();
    EXPECT_FALSE (e.loadIrButton.isEnabled());

    // The processor's own row with stereo output enables the button.
    e.sourceList.selectRow (rowOf (e, f.proc()));
    f.tick();
    EXPECT_TRUE (e.loadIrButton.isEnabled());

    // A 5.1 output disables it, whatever row is selected.
    setOutput (f.proc(), juce::AudioChannelSet::create5point1());
    f.tick();
    EXPECT_FALSE (e.loadIrButton.isEnabled());

    // Leaving DAW tracks mode while the output is still 5.1 keeps it disabled. Back in stereo, any
    // layout row enables it.
    e.dawTracksToggle.setToggleState (false, juce::sendNotificationSync);
    f.tick();
    EXPECT_FALSE (e.loadIrButton.isEnabled());

    setOutput (f.proc(), juce::AudioChannelSet::stereo());
    f.selectRow (6); // any symbol in layout mode
    f.tick();
    EXPECT_TRUE (e.loadIrButton.isEnabled());
}

TEST (EditorTimer, StatusLineFollowsTheOutputLayout)
{
    EditorFixture f (EditorMode::layout);
    auto& e = f.editor();
    EXPECT_EQ (e.statusLabel.getText(), "OUTPUT  /  Stereo / classic");

    // Third-order ambisonics has (3 + 1)² = 16 channels, which the status line reports.
    setOutput (f.proc(), juce::AudioChannelSet::ambisonic (3));
    f.tick();
    EXPECT_EQ (e.statusLabel.getText(), "OUTPUT  /  AmbiX / ACN-SN3D / 16 ch");

    setOutput (f.proc(), juce::AudioChannelSet::stereo());
    // With hoaStereo on, a stereo output reports the HOA3 decode instead of "classic".
    f.setParameter ("hoaStereo", 1.0f);
    f.tick();
    EXPECT_EQ (e.statusLabel.getText(), "OUTPUT  /  Stereo / HOA3 decode");
}

TEST (EditorTimer, LayoutButtonsShowAutomatedSwitchesWhateverRowIsSelected)
{
    EditorFixture f (EditorMode::layout);
    auto& e = f.editor();
    // Row 8 is not the assigned row, yet the buttons follow the automated mute and bypass
    // parameters. solo is not automated and stays off.
    f.selectRow (8);

    f.setParameter ("mute", 1.0f);
    f.setParameter ("bypass", 1.0f);
    f.tick();
    EXPECT_TRUE (e.muteButton.getToggleState());
    EXPECT_FALSE (e.soloButton.getToggleState());
    EXPECT_TRUE (e.bypassButton.getToggleState());

    f.setParameter ("mute", 0.0f);
    f.tick();
    EXPECT_FALSE (e.muteButton.getToggleState());
}

TEST (EditorTimer, DawModeRebuildsUnlessTheUserIsInteracting)
{
    VelmoraProcessor remote;
    EditorFixture f (EditorMode::dawTracks);
    auto& e = f.editor();
    // The four interaction flags are tried one at a time, and each alone must hold back the
    // rebuild.
    bool* const flags[] = { &e.draggingSources, &e.draggingMicrophone, &e.orbiting, &e.panning };

    // x rises by 0.1 for each flag. While the flag is set, row 0 keeps the previous value, x -
    // 0.1, and clearing it lets the next tick show the new value. In the first round, the remote
    // is at 0.1 and the row stays at 0.0 until the flag clears.
    float x = 0.0f;
    remote.setParameterByIndex (param::x, x);
    f.tick();
    for (auto* flag : flags)
    {
        x += 0.1f;
        *flag = true;
        remote.setParameterByIndex (param::x, x);
        f.tick();
        EXPECT_NEAR ((double) e.stageTree.getChild (0)["x"], x - 0.1f, 1.0e-5);

        *flag = false;
        f.tick();
        EXPECT_NEAR ((double) e.stageTree.getChild (0)["x"], x, 1.0e-5);
    }
}

TEST (EditorTimer, EditingTheNameFreezesTheLiveScene)
{
    VelmoraProcessor remote;
    EditorFixture f (EditorMode::dawTracks);
    auto& e = f.editor();
    // A ValueTree compares equal only to the same shared tree, so an unchanged handle means no
    // rebuild took place.
    const auto scene = e.stageTree;

    e.nameLabel.showEditor();
    ASSERT_TRUE (e.nameLabel.isBeingEdited());
    remote.setParameterByIndex (param::x, 0.7f);
    f.tick();
    EXPECT_EQ (e.stageTree, scene);

    // Closing the label's editor with its text discarded ends the freeze. The next tick builds a
    // new scene with the remote's x of 0.7.
    e.nameLabel.hideEditor (true);
    f.tick();
    EXPECT_NE (e.stageTree, scene);
    EXPECT_NEAR ((double) e.stageTree.getChild (0)["x"], 0.7, 1.0e-5);
}

TEST (EditorTimer, HoldingAnInspectorSliderFreezesTheLiveScene)
{
    VelmoraProcessor remote;
    EditorFixture f (EditorMode::dawTracks);
    auto& e = f.editor();

    {
        // The slider stays pressed for the life of hold, and the scene must stay the same tree
        // while it exists.
        HeldMouseButton hold (e, e.sliders[1], { 90.0f, 14.0f });
        const auto scene = e.stageTree;
        remote.setParameterByIndex (param::x, 0.4f);
        f.tick();
        EXPECT_EQ (e.stageTree, scene);
    }

    // The hold ends at the closing brace, and the first tick after that rebuilds the scene.
    f.tick();
    EXPECT_NEAR ((double) e.stageTree.getChild (0)["x"], 0.4, 1.0e-5);
}
