/*
 * Checks the editor's live scene in DAW-tracks mode: one row per registered processor of the
 * editor's own group, in registration order, which here is the order of construction, each row
 * filled from what that instance reports. Each test builds extra VelmoraProcessor objects before
 * or beside an EditorFixture, changes parameters or destroys processors, then calls
 * rebuildLiveScene so rows, selection and sliders catch up. The selection is checked to stay with
 * the same instance id across rebuilds and to fall back to row 0 when that instance goes. Entering
 * the mode is checked to leave the layout's saved selection and the saved plugin state untouched.
 */
#include "EditorFixture.h"
#include "registry/InstanceRegistry.h"

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::test;

namespace
{
// Reads the "id" property of each of the first getNumRows children of the stage tree, so tests
// compare rows by instance id rather than by position alone.
juce::StringArray rowIds (VelmoraEditor& editor)
{
    juce::StringArray ids;
    for (int i = 0; i < editor.getNumRows(); ++i)
        ids.add (editor.stageTree.getChild (i)["id"].toString());
    return ids;
}
} // namespace

TEST (LiveScene, ShowsTheInstancesOfTheOwnSceneGroupInRegistrationOrder)
{
    // Constructed before the fixture, these three register ahead of the editor's own processor;
    // only first and second end up sharing group 2 with it.
    VelmoraProcessor first, inGroupFive, second;
    first.setParameterByIndex (param::group, 2.0f);
    second.setParameterByIndex (param::group, 2.0f);
    inGroupFive.setParameterByIndex (param::group, 5.0f);

    EditorFixture f (EditorMode::dawTracks);
    f.setParameter ("group", 2.0f);
    // The scene is rebuilt by hand after the group change; the expected list keeps registration
    // order, so the own instance comes last and its assigned index is 2.
    f.editor().rebuildLiveScene();

    const juce::StringArray expected { first.getInstanceId(), second.getInstanceId(), f.proc().getInstanceId() };
    EXPECT_EQ (rowIds (f.editor()), expected);
    EXPECT_EQ (f.editor().findAssignedIndex(), 2);

    // Back in group 1 it is alone.
    f.setParameter ("group", 1.0f);
    // No other processor here is in group 1, so the scene shrinks to the single own row.
    f.editor().rebuildLiveScene();
    EXPECT_EQ (rowIds (f.editor()), juce::StringArray { f.proc().getInstanceId() });
}

TEST (LiveScene, RowsCarryWhatEachInstanceReports)
{
    VelmoraProcessor remote;
    auto& registry = InstanceRegistry::get();
    // The registry entry gives the remote row its name and colour; the colour comes back as the
    // eight hex digits "ff123456".
    registry.setTrackNameAndColour (remote.getInstanceId().toStdString(), "Horns 1-4", 0xff123456);
    registry.setArtwork (remote.getInstanceId().toStdString(), 8);
    // Every entry is pushed into remote below; gain, wet and decay have no row property of their
    // own and are checked through the control slots instead.
    const std::pair<int, float> values[] = {
        { param::x, 0.3f }, { param::depth, 0.6f }, { param::hidden, 1.0f }, { param::width, 0.2f },
        { param::size, 1.4f }, { param::height, 2.5f }, { param::yaw, 30.0f }, { param::pitch, -10.0f },
        { param::roll, 5.0f }, { param::autoaim, 0.0f }, { param::mute, 1.0f }, { param::solo, 1.0f },
        { param::bypass, 1.0f }, { param::micX, 2.0f }, { param::micY, 3.0f }, { param::micZ, 4.0f },
        { param::micYaw, -45.0f }, { param::gain, -7.0f }, { param::wet, 0.8f }, { param::decay, 3.3f },
    };
    for (const auto& [index, value] : values)
        remote.setParameterByIndex (index, value);

    EditorFixture f (EditorMode::dawTracks);
    auto& e = f.editor();
    // The remote processor registered first, so it is row 0 and the fixture's own instance is row
    // 1.
    ASSERT_EQ (e.getNumRows(), 2);
    const auto row = e.stageTree.getChild (0);
    const auto own = e.stageTree.getChild (1);

    const juce::StringArray order { "id", "name", "output", "artwork", "x", "depth", "colour", "hidden", "peak", "width",
                                    "size", "height", "yaw", "pitch", "roll", "autoaim", "mute", "solo", "bypass",
                                    "micX", "micY", "micZ", "micYaw",
                                    "control0", "control1", "control2", "control3", "control4", "control5" };
    // Checks both the count, 29, and the exact order of properties, so adding, dropping or
    // reordering a property in the row builder fails here.
    ASSERT_EQ (row.getNumProperties(), order.size());
    for (int i = 0; i < order.size(); ++i)
        EXPECT_EQ (row.getPropertyName (i).toString(), order[i]);

    EXPECT_EQ (e.stageTree.getType().toString(), "LiveScene");
    EXPECT_EQ (row.getType().toString(), "Instrument");
    EXPECT_EQ (row["id"].toString(), remote.getInstanceId());
    EXPECT_EQ (row["name"].toString(), "Horns 1-4");
    EXPECT_EQ (row["output"].toString(), "Stereo / classic");
    EXPECT_EQ ((int) row["artwork"], 8);
    EXPECT_EQ (row["colour"].toString(), "ff123456");
    EXPECT_EQ (own["colour"].toString(), "ffd6bc86");
    EXPECT_EQ (own["name"].toString(), "Track 2");
    EXPECT_EQ ((int) own["artwork"], -1);
    // hidden must be stored as a bool, not as the float 1.0 the parameter was set to.
    EXPECT_TRUE (row["hidden"].isBool());
    EXPECT_TRUE ((bool) row["hidden"]);
    EXPECT_FALSE ((bool) own["hidden"]);
    EXPECT_DOUBLE_EQ ((double) row["peak"], 0.0);
    for (const auto& [index, value] : values)
    {
        // Looks up the property name by parameter index; parameters with no row property of that
        // name, such as gain, are skipped here.
        const auto* id = ParameterTable[(size_t) index].id;
        if (row.hasProperty (id))
            EXPECT_NEAR ((double) row[id], value, 1.0e-4) << id;
    }

    // The control values follow the section the sliders show.
    const double mix[] = { -7.0, 0.8, 0.2, 3.3, 0.55, 1.4 };
    // With the default section, slots 0 to 3 carry gain -7, wet 0.8, width 0.2 and decay 3.3, and
    // slot 5 carries size 1.4; slot 4, 0.55, comes from a parameter not set in values.
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR ((double) row["control" + juce::String (i)], mix[i], 1.0e-4) << i;
    // Selecting section 4 synchronously refills the control slots; row 0 is then fetched again
    // rather than read through the earlier handle.
    e.sectionBox.setSelectedId (4, juce::sendNotificationSync); // "Microphone"
    const auto micRow = e.stageTree.getChild (0);
    // micX, micY, micZ and micYaw fill slots 0 to 3; the last two slots read 0.
    const double mic[] = { 2.0, 3.0, 4.0, -45.0, 0.0, 0.0 };
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR ((double) micRow["control" + juce::String (i)], mic[i], 1.0e-4) << i;

    // The sliders show the selected row's values.
    e.sourceList.selectRow (0);
    // After selecting row 0, a rebuild pushes that row's six control values into the sliders,
    // still in the microphone section.
    e.rebuildLiveScene();
    for (size_t i = 0; i < 6; ++i)
        EXPECT_NEAR (e.sliders[i].getValue(), mic[i], 1.0e-4) << i;
}

TEST (LiveScene, SelectionFollowsTheInstanceNotTheRowNumber)
{
    // Heap-allocated so each can be destroyed mid-test; both register before the fixture, giving
    // rows first, second, own.
    auto first = std::make_unique<VelmoraProcessor>();
    auto second = std::make_unique<VelmoraProcessor>();
    EditorFixture f (EditorMode::dawTracks);
    auto& e = f.editor();

    e.sourceList.selectRow (1);
    ASSERT_EQ (e.selectedRow, 1);
    const auto secondId = second->getInstanceId();

    first.reset();
    // With first gone, second moves from row 1 to row 0, and the selection moves with its id, in
    // the editor and in the list.
    e.rebuildLiveScene();
    EXPECT_EQ (e.selectedRow, 0);
    EXPECT_EQ (e.stageTree.getChild (0)["id"].toString(), secondId);
    EXPECT_EQ (e.sourceList.getSelectedRow(), 0);

    // The selected instance gone: back to the first row.
    second.reset();
    // With the selected id no longer present, the selection falls back to row 0, now the own
    // instance.
    e.rebuildLiveScene();
    EXPECT_EQ (e.selectedRow, 0);
    EXPECT_EQ (e.stageTree.getChild (0)["id"].toString(), f.proc().getInstanceId());
}

TEST (LiveScene, EnteringDawModeSelectsTheFirstLiveRow)
{
    VelmoraProcessor other;
    EditorFixture f (EditorMode::layout);
    auto& e = f.editor();
    // Row 5 is selected in layout mode so that the later check can see the layout's "selected"
    // property is not overwritten.
    f.selectRow (5);

    // Switching mode with a synchronous notification builds the live scene at once and selects row
    // 0, the other processor, whose name label reads "Track 1".
    e.dawTracksToggle.setToggleState (true, juce::sendNotificationSync);
    EXPECT_EQ (e.selectedRow, 0);
    EXPECT_EQ (e.stageTree.getChild (0)["id"].toString(), other.getInstanceId());
    EXPECT_EQ (e.nameLabel.getText(), "Track 1");
    // The layout's saved selection is left as it was.
    EXPECT_EQ ((int) f.layout()["selected"], 5);

    // The scene is the editor's own: nothing of it reaches the state.
    EXPECT_FALSE (f.state().getChildWithName ("LiveScene").isValid());
    // The serialized state is searched as text for the tree type name, so a live scene stored
    // anywhere in it, not only as a direct child, fails the test.
    juce::MemoryBlock saved;
    f.proc().getStateInformation (saved);
    EXPECT_FALSE (juce::String::createStringFromData (saved.getData(), (int) saved.getSize()).contains ("LiveScene"));
}

TEST (LiveScene, AnInstanceWithoutRegistryEntryHasAnEmptyScene)
{
    // Constructed before the fixture and alive throughout; with it present, the fixture's instance
    // ends up with no rows in its scene.
    FullRegistry full;
    EditorFixture f (EditorMode::layout);
    auto& e = f.editor();
    e.dawTracksToggle.setToggleState (true, juce::sendNotificationSync);

    EXPECT_EQ (e.getNumRows(), 0);
    // selectedRow stays 0 with no rows, while the list reports no selection as -1 and no row is
    // assigned.
    EXPECT_EQ (e.selectedRow, 0);
    EXPECT_EQ (e.sourceList.getSelectedRow(), -1);
    EXPECT_EQ (e.findAssignedIndex(), -1);
}

TEST (LiveScene, AHeldSliderKeepsItsPlaceWhileTheOthersFollow)
{
    VelmoraProcessor remote;
    EditorFixture f (EditorMode::dawTracks);
    auto& e = f.editor();
    e.sourceList.selectRow (0);

    {
        // The guard keeps the mouse button down on slider 3 at the given point until the end of
        // this block.
        HeldMouseButton hold (e, e.sliders[3], { 100.0f, 14.0f });
        ASSERT_TRUE (e.sliders[3].isMouseButtonDown());
        const double held = e.sliders[3].getValue();

        remote.setParameterByIndex (param::gain, -9.0f);
        remote.setParameterByIndex (param::decay, 7.5f);
        // Slider 3 shows decay in the default section, so the rebuild must not move it while it is
        // held, yet slider 0 follows gain to -9.
        e.rebuildLiveScene();

        EXPECT_DOUBLE_EQ (e.sliders[3].getValue(), held);
        EXPECT_NEAR (e.sliders[0].getValue(), -9.0, 1.0e-4);
    }

    // With the button released at block exit, the next rebuild brings slider 3 to the remote's
    // decay, 7.5.
    e.rebuildLiveScene();
    EXPECT_NEAR (e.sliders[3].getValue(), remote.getRawParameter (param::decay), 1.0e-4);
}

TEST (LiveScene, ANewEditorOpensOnItsOwnTrack)
{
    VelmoraProcessor first;
    EditorFixture f (EditorMode::dawTracks);
    auto& e = f.editor();
    // The other processor registered first, so the fixture's own instance is row 1.
    const int own = rowOf (e, f.proc());
    ASSERT_EQ (own, 1);

    // A new editor selects its own row rather than row 0, and the assign button and the three
    // track buttons reflect that.
    EXPECT_EQ (e.selectedRow, own);
    EXPECT_EQ (e.sourceList.getSelectedRow(), own);
    EXPECT_EQ (e.assignButton.getButtonText(), "This DAW track");
    for (auto* button : { &e.saveTrackButton, &e.loadTrackButton, &e.loadIrButton })
        EXPECT_TRUE (button->isEnabled()) << button->getButtonText();

    // Later selection changes work as before.
    e.sourceList.selectRow (0);
    // Selecting another instance's row disables saving the track.
    e.rebuildLiveScene();
    EXPECT_EQ (e.selectedRow, 0);
    EXPECT_FALSE (e.saveTrackButton.isEnabled());
}
