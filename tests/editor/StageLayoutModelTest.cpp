/*
 * Tests for the editor's stage-layout model, driven through EditorFixture and LayoutFixture. They
 * build or restore a "StageLayout" value tree of Instrument rows, act on the editor's controls or
 * methods, and then check the tree, the editor's selection and labels, and the processor's
 * parameters. Host gestures are checked through HostEventLog. In dawTracks mode the rows stand for
 * live instances, and the InstanceRegistry snapshot is checked for names and colours. Layout-mode
 * tests expect row 0 to start assigned to the fixture's instance, and the defaults x -0.65 and
 * depth 0.22 come from that row.
 */
#include "EditorFixture.h"
#include "registry/InstanceRegistry.h"

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::test;

namespace
{
// Builds a layout of `rows` rows with readable ids "row0", "row1", and so on, so tests can pick
// rows by index. For example, row 3 gets x -0.75 and depth 0.16, and family cycles 0 to 4. For 40
// rows the last x is -0.9 + 0.05 * 39 = 1.05, which is past 1. The layout is assigned to "row0"
// only when there is at least one row, so an empty layout has no "assigned" property at all.
juce::ValueTree makeLayout (int rows)
{
    juce::ValueTree layout ("StageLayout");
    for (int i = 0; i < rows; ++i)
    {
        juce::ValueTree row ("Instrument");
        row.setProperty ("id", "row" + juce::String (i), nullptr)
            .setProperty ("name", "Row " + juce::String (i), nullptr)
            .setProperty ("x", -0.9 + 0.05 * i, nullptr)
            .setProperty ("depth", 0.1 + 0.02 * i, nullptr)
            .setProperty ("family", i % 5, nullptr);
        layout.appendChild (row, nullptr);
    }
    if (rows > 0)
        layout.setProperty ("assigned", "row0", nullptr);
    return layout;
}

// A processor whose state already holds `layout` (as after a restore), and its editor.
struct LayoutFixture : EditorFixture
{
    // The editor is closed before the stored layout is swapped and reopened afterwards, so the new
    // editor reads the replaced tree when it opens instead of reusing the default orchestra it
    // created.
    explicit LayoutFixture (juce::ValueTree layoutTree, EditorMode mode = EditorMode::layout)
        : EditorFixture (mode)
    {
        closeEditor();
        state().removeChild (state().getChildWithName ("StageLayout"), nullptr);
        state().appendChild (layoutTree, nullptr);
        openEditor();
    }
};

// Collects the track names of one registry group in snapshot order, so a whole group can be
// compared with a single vector.
std::vector<std::string> registryNames (int group)
{
    std::vector<std::string> names;
    for (const auto& info : InstanceRegistry::get().snapshotGroup (group))
        names.push_back (info.trackName);
    return names;
}
} // namespace

// The first open builds twelve rows in this fixed order, with positions and families taken from
// this table.
TEST (StageLayoutModel, DefaultOrchestraIsCreatedOnceAndAssignsRowZero)
{
    struct Row { const char* name; double x, depth; int family; };
    const Row expected[] = {
        { "Violins I", -0.65, 0.22, 0 }, { "Violins II", -0.27, 0.28, 0 }, { "Violas", 0.18, 0.27, 0 },
        { "Cellos", 0.61, 0.22, 0 },     { "Double basses", 0.76, 0.49, 0 }, { "Flutes", -0.34, 0.54, 1 },
        { "Oboes", 0.02, 0.55, 1 },      { "Clarinets", 0.34, 0.56, 1 },   { "Horns", -0.6, 0.74, 2 },
        { "Trumpets", -0.05, 0.76, 2 },  { "Trombones", 0.46, 0.76, 2 },   { "Percussion", 0.0, 0.94, 3 },
    };

    EditorFixture f (EditorMode::layout);
    auto layout = f.layout();
    ASSERT_EQ (layout.getNumChildren(), 12);
    // The editor must work on the same shared tree that is stored in the state, not on a copy, so
    // edits made through the editor show up in f.layout().
    ASSERT_EQ (f.editor().stageTree, layout);

    juce::StringArray ids;
    for (int i = 0; i < 12; ++i)
    {
        const auto row = layout.getChild (i);
        EXPECT_EQ (row.getType().toString(), "Instrument");
        EXPECT_EQ (row["name"].toString(), expected[i].name);
        EXPECT_NEAR ((double) row["x"], expected[i].x, 1.0e-6);
        EXPECT_NEAR ((double) row["depth"], expected[i].depth, 1.0e-6);
        EXPECT_EQ ((int) row["family"], expected[i].family);
        EXPECT_FALSE (row.hasProperty ("colour"));
        const auto id = row["id"].toString();
        // Each id is expected to be 32 lowercase hex characters, and all twelve must be distinct;
        // addIfNotAlreadyThere drops duplicates, so a repeated id would make the count less than
        // 12.
        EXPECT_EQ (id.length(), 32);
        EXPECT_TRUE (id.containsOnly ("0123456789abcdef"));
        ids.addIfNotAlreadyThere (id);
    }
    EXPECT_EQ (ids.size(), 12);
    EXPECT_EQ (layout["assigned"].toString(), ids[0]);
    EXPECT_EQ (f.editor().findAssignedIndex(), 0);

    // Reopening uses the layout as it is.
    f.openEditor();
    EXPECT_EQ (f.layout(), layout);
    EXPECT_EQ (f.layout().getChild (0)["id"].toString(), ids[0]);
}

TEST (StageLayoutModel, DefaultAssignedRowTakesTheInstancesPosition)
{
    VelmoraProcessor p;
    p.setParameterByIndex (param::x, 0.3f);
    p.setParameterByIndex (param::depth, 0.8f);
    p.parameters.state.setProperty ("liveView", false, nullptr);

    std::unique_ptr<juce::AudioProcessorEditor> opened (p.createEditorIfNeeded());
    const auto row = p.parameters.state.getChildWithName ("StageLayout").getChild (0);
    EXPECT_NEAR ((double) row["x"], 0.3, 1.0e-6);
    EXPECT_NEAR ((double) row["depth"], 0.8, 1.0e-6);
    // The processor is told the editor is going away before the unique_ptr deletes it at scope
    // exit.
    p.editorBeingDeleted (opened.get());
}

// With no rows, selectedRow still reads 0, no row is assigned (-1), the name label falls back to
// "Instrument", and Remove is disabled.
TEST (StageLayoutModel, AnEmptyLayoutStaysEmpty)
{
    LayoutFixture f (juce::ValueTree ("StageLayout"));
    EXPECT_EQ (f.rowCount(), 0);
    EXPECT_EQ (f.editor().selectedRow, 0);
    EXPECT_EQ (f.editor().findAssignedIndex(), -1);
    EXPECT_EQ (f.editor().nameLabel.getText(), "Instrument");
    EXPECT_FALSE (f.editor().removeButton.isEnabled());
}

TEST (StageLayoutModel, SavedSelectionIsClampedToTheRows)
{
    struct Case { juce::var selected; int row; };
    // A saved "selected" value is clamped into [0, rows - 1] and may be stored as text. With 12
    // rows, 40 becomes 11, -3 becomes 0, "7" is parsed as 7, and a missing value gives 0.
    const Case cases[] = { { 40, 11 }, { -3, 0 }, { 5, 5 }, { "7", 7 }, { {}, 0 } };
    for (const auto& c : cases)
    {
        auto layout = makeLayout (12);
        if (! c.selected.isVoid())
            layout.setProperty ("selected", c.selected, nullptr);
        LayoutFixture f (layout);
        EXPECT_EQ (f.editor().selectedRow, c.row) << c.selected.toString();
        EXPECT_EQ (f.editor().sourceList.getSelectedRow(), c.row);
        EXPECT_EQ (f.editor().nameLabel.getText(), "Row " + juce::String (c.row));
    }
}

TEST (StageLayoutModel, SavedCameraAnglesAreReadBackWithElevationClamped)
{
    struct Case { juce::var yaw, elevation; float viewYaw, viewElevation; };
    // A missing yaw or elevation gives the defaults -0.28 / 0.72. Yaw is taken as it is (7.0 stays
    // 7.0), while elevation is clamped to [0.28, 1.45]: 2.0 becomes 1.45 and 0.1 becomes 0.28. A
    // non-finite value in either field makes both fall back to the defaults.
    const Case cases[] = {
        { {}, {}, -0.28f, 0.72f },
        { 7.0, 2.0, 7.0f, 1.45f },
        { -0.5, 0.1, -0.5f, 0.28f },
        { 0.4, 1.0, 0.4f, 1.0f },
        { "0.25", "1.3", 0.25f, 1.3f }, // as read back from XML
        // A hand-edited preset: a non-finite angle counts as missing.
        { "nan", "nan", -0.28f, 0.72f },
        { "inf", "-inf", -0.28f, 0.72f },
    };
    for (const auto& c : cases)
    {
        EditorFixture f (EditorMode::layout);
        if (! c.yaw.isVoid())
        {
            f.state().setProperty ("cameraYaw", c.yaw, nullptr);
            f.state().setProperty ("cameraElevation", c.elevation, nullptr);
        }
        // The angles are written straight into the state after the editor opened, so
        // loadStageLayout is called again to read them back.
        f.editor().loadStageLayout();
        EXPECT_FLOAT_EQ (f.editor().viewYaw, c.viewYaw) << c.yaw.toString();
        EXPECT_FLOAT_EQ (f.editor().viewElevation, c.viewElevation) << c.elevation.toString();
    }
}

TEST (StageLayoutModel, AddControlAppendsASymbolAndResets)
{
    struct Case { int itemId; const char* name; int family; };
    // Item ids of the add box map to a name and family: id 6 adds "Custom source" in family 4, the
    // same family as "Choir". Each new row is appended at x 0, depth 0.4 with a fresh 32-character
    // id, and it becomes the selection.
    const Case cases[] = {
        { 1, "Strings", 0 }, { 3, "Brass", 2 }, { 5, "Choir", 4 }, { 6, "Custom source", 4 },
    };

    EditorFixture f (EditorMode::layout);
    auto& e = f.editor();
    for (const auto& c : cases)
    {
        const int before = f.rowCount();
        e.addInstrumentBox.setSelectedId (c.itemId, juce::sendNotificationSync);

        ASSERT_EQ (f.rowCount(), before + 1);
        const auto row = f.layout().getChild (before);
        EXPECT_EQ (row["name"].toString(), c.name);
        EXPECT_EQ ((int) row["family"], c.family);
        EXPECT_DOUBLE_EQ ((double) row["x"], 0.0);
        EXPECT_NEAR ((double) row["depth"], 0.4, 1.0e-6);
        EXPECT_EQ (row["id"].toString().length(), 32);
        EXPECT_EQ (e.selectedRow, before);
        EXPECT_EQ ((int) f.layout()["selected"], before);
        EXPECT_EQ (e.nameLabel.getText(), c.name);
        // After each add the combo box is reset to no selection and empty text, so choosing the
        // same item again fires a change.
        EXPECT_EQ (e.addInstrumentBox.getSelectedId(), 0);
        EXPECT_EQ (e.addInstrumentBox.getText(), "");
    }
}

TEST (StageLayoutModel, AddControlStopsAtThirtyTwoRows)
{
    // Starting from 31 rows, the first add reaches the 32-row limit. The second add leaves the
    // rows and the selection alone, but the box is still reset.
    LayoutFixture f (makeLayout (31));
    auto& e = f.editor();

    e.addInstrumentBox.setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (f.rowCount(), 32);
    EXPECT_EQ (e.selectedRow, 31);

    e.addInstrumentBox.setSelectedId (6, juce::sendNotificationSync);
    EXPECT_EQ (f.rowCount(), 32);
    EXPECT_EQ (e.selectedRow, 31);
    EXPECT_EQ (e.addInstrumentBox.getSelectedId(), 0);

    // A saved layout beyond the limit is used as it is.
    LayoutFixture big (makeLayout (40));
    EXPECT_EQ (big.rowCount(), 40);
}

TEST (StageLayoutModel, SnapRoundsToWholeMetresOfTheRoom)
{
    struct Case { float size, x, depth, snappedX, snappedDepth; };
    // Each position is scaled to metres, rounded to whole metres and scaled back. In case one, x
    // 0.5 * 7.56 = 3.78 rounds to 4, giving 4 / 7.56, and depth 0.37 * 19 = 7.03 rounds to 7,
    // giving 7 / 19. In case two, x 1.0 * 7.56 rounds to 8, and 8 / 7.56 is above 1, so the result
    // is clamped to 1.
    const Case cases[] = {
        { 1.0f, 0.5f, 0.37f, 4.0f / 7.56f, 7.0f / 19.0f },
        { 1.0f, 1.0f, 0.0f, 1.0f, 0.0f },           // 8 / 7.56 is clamped
        { 1.0f, -0.5f, 0.99f, -4.0f / 7.56f, 1.0f }, // halves away from zero
        { 0.6f, 0.3f, 0.5f, 1.0f / 4.536f, 5.0f / 9.0f }, // W = 10.8, D = 9: N(1.3608) / 4.536, N(4.5) / 9
        { 1.8f, -0.2f, 0.25f, -3.0f / 13.608f, 10.0f / 39.0f },
    };

    EditorFixture f (EditorMode::layout);
    auto& e = f.editor();
    e.snapToggle.setToggleState (true, juce::sendNotificationSync);
    for (const auto& c : cases)
    {
        // Size changes the metre scale, so each case sets it before moving row 3. Row 3 is not the
        // assigned row, so the instance's own position is left alone.
        f.setParameter ("size", c.size);
        e.setInstrumentPosition (3, c.x, c.depth);
        const auto row = f.layout().getChild (3);
        EXPECT_NEAR ((double) row["x"], c.snappedX, 1.0e-5) << c.size << " " << c.x;
        EXPECT_NEAR ((double) row["depth"], c.snappedDepth, 1.0e-5) << c.size << " " << c.depth;
    }

    // Without snap the position is only clamped.
    e.snapToggle.setToggleState (false, juce::sendNotificationSync);
    // Without snap, values out of range are clamped: x to at most 1.0 and depth to at least 0.0.
    e.setInstrumentPosition (3, 1.7f, -0.2f);
    EXPECT_DOUBLE_EQ ((double) f.layout().getChild (3)["x"], 1.0);
    EXPECT_DOUBLE_EQ ((double) f.layout().getChild (3)["depth"], 0.0);
    e.setInstrumentPosition (3, 0.123f, 0.456f);
    EXPECT_NEAR ((double) f.layout().getChild (3)["x"], 0.123, 1.0e-6);
}

TEST (StageLayoutModel, MovingOnlyTheAssignedSymbolMovesTheInstance)
{
    EditorFixture f (EditorMode::layout);
    auto& e = f.editor();
    HostEventLog log (f.proc());

    // Row 5 is not assigned, so moving it must reach neither the host nor the x parameter, which
    // keeps row 0's default of -0.65.
    e.setInstrumentPosition (5, 0.4f, 0.9f);
    EXPECT_TRUE (log.events.empty());
    EXPECT_FLOAT_EQ (f.parameter ("x"), -0.65f);

    // The caller owns the gesture; the move itself opens none.
    e.setInstrumentPosition (0, 0.4f, 0.9f);
    const std::vector<std::string> expected { "set x", "set depth" };
    EXPECT_EQ (log.events, expected);
    EXPECT_NEAR (f.parameter ("x"), 0.4f, 1.0e-5f);
    EXPECT_NEAR (f.parameter ("depth"), 0.9f, 1.0e-5f);
}

TEST (StageLayoutModel, MovingInDawModeSetsTheRowsInstanceWithoutItsGroup)
{
    VelmoraProcessor a, b;
    EditorFixture f (EditorMode::dawTracks);
    auto& e = f.editor();
    // This test relies on row 1 of the live scene being instance b, matched by its instance id.
    ASSERT_EQ (e.stageTree.getChild (1)["id"].toString(), b.getInstanceId());

    // Only b's x and depth change. Instance a and the fixture's own processor keep -0.65.
    e.setInstrumentPosition (1, 0.25f, 0.75f);
    EXPECT_NEAR (b.getRawParameter (param::x), 0.25f, 1.0e-5f);
    EXPECT_NEAR (b.getRawParameter (param::depth), 0.75f, 1.0e-5f);
    EXPECT_DOUBLE_EQ ((double) e.stageTree.getChild (1)["x"], 0.25);
    EXPECT_FLOAT_EQ (a.getRawParameter (param::x), -0.65f);
    EXPECT_FLOAT_EQ (f.parameter ("x"), -0.65f);

    // Snap uses the selected row's room scale.
    a.setParameterByIndex (param::size, 0.6f);
    e.rebuildLiveScene();
    e.sourceList.selectRow (0);
    e.snapToggle.setToggleState (true, juce::sendNotificationSync);
    e.setInstrumentPosition (1, 0.3f, 0.5f);
    EXPECT_NEAR (b.getRawParameter (param::x), 1.0f / 4.536f, 1.0e-5f);
}

TEST (StageLayoutModel, AssignMovesTheInstanceToTheSymbolInOneGesture)
{
    EditorFixture f (EditorMode::layout);
    auto& e = f.editor();
    HostEventLog log (f.proc());
    f.selectRow (9); // "Trumpets" at -0.05 / 0.76

    // Assigning row 9 copies its position into x and depth inside a single gesture: both begins
    // come first, then both sets, then both ends.
    e.assignButton.onClick();

    EXPECT_EQ (f.layout()["assigned"].toString(), f.layout().getChild (9)["id"].toString());
    EXPECT_EQ (e.findAssignedIndex(), 9);
    EXPECT_NEAR (f.parameter ("x"), -0.05f, 1.0e-5f);
    EXPECT_NEAR (f.parameter ("depth"), 0.76f, 1.0e-5f);
    const std::vector<std::string> expected { "begin x", "begin depth", "set x", "set depth", "end x", "end depth" };
    EXPECT_EQ (log.events, expected);
    // Once the selected row is the assigned one, the Assign button shows that state and is
    // disabled.
    EXPECT_EQ (e.assignButton.getButtonText(), "Assigned to this track");
    EXPECT_FALSE (e.assignButton.isEnabled());
    EXPECT_TRUE (e.muteButton.isEnabled());
}

TEST (StageLayoutModel, RemoveKeepsTheInstanceAssigned)
{
    struct Case { int rows, assigned, selected; int newSelected; bool reassigned; };
    // Removing the assigned row passes the assignment to its neighbour: the next row if there is
    // one, otherwise the new last row. For 5 rows with row 4 assigned and selected, the selection
    // becomes 3 and row 3 becomes assigned. Removing any other row leaves the assignment as it is.
    const Case cases[] = {
        { 5, 2, 2, 2, true },  // the next row moves into the assigned one's place
        { 5, 4, 4, 3, true },  // the last row: the new last row takes over
        { 5, 0, 3, 3, false }, // another row: the assignment stays
        { 2, 1, 1, 0, true },
    };
    for (const auto& c : cases)
    {
        auto layout = makeLayout (c.rows);
        layout.setProperty ("assigned", "row" + juce::String (c.assigned), nullptr);
        layout.setProperty ("selected", c.selected, nullptr);
        LayoutFixture f (layout);
        auto& e = f.editor();
        const auto keptId = f.layout().getChild (c.assigned)["id"].toString();
        // The id of the neighbour that should take over the assignment is read before removal: the
        // row after the selected one, or the row before it when the last row is selected.
        const auto nextId = f.layout().getChild (c.selected == c.rows - 1 ? c.selected - 1 : c.selected + 1)["id"].toString();

        e.removeButton.onClick();

        SCOPED_TRACE (juce::String (c.rows) + " rows, assigned " + juce::String (c.assigned));
        EXPECT_EQ (f.rowCount(), c.rows - 1);
        EXPECT_EQ (e.selectedRow, c.newSelected);
        EXPECT_EQ ((int) f.layout()["selected"], c.newSelected);
        EXPECT_EQ (e.sourceList.getSelectedRow(), c.newSelected);
        const auto assignedId = f.layout()["assigned"].toString();
        EXPECT_EQ (assignedId, c.reassigned ? nextId : keptId);
        // When the assignment moves, the instance should move to the new assigned row's position.
        // When it stays, x keeps its default of -0.65.
        const auto assignedRow = f.layout().getChild (e.findAssignedIndex());
        if (c.reassigned)
        {
            EXPECT_NEAR (f.parameter ("x"), (float) assignedRow["x"], 1.0e-5f);
            EXPECT_NEAR (f.parameter ("depth"), (float) assignedRow["depth"], 1.0e-5f);
        }
        else
        {
            EXPECT_FLOAT_EQ (f.parameter ("x"), -0.65f);
        }
    }
}

TEST (StageLayoutModel, RemoveNeedsTwoRows)
{
    // Removal is refused when only one row is left, so the layout never becomes empty this way.
    LayoutFixture f (makeLayout (1));
    f.editor().removeSelectedInstrument();
    EXPECT_EQ (f.rowCount(), 1);
}

TEST (StageLayoutModel, RenameStoresThirtyTwoCharactersInTheRow)
{
    const juce::String name40 = "Second violins, desks one to eight, rear";
    ASSERT_EQ (name40.length(), 40);

    EditorFixture f (EditorMode::layout);
    auto& e = f.editor();
    f.selectRow (1);
    // The row stores only the first 32 of the 40 characters, and only the selected row 1 changes.
    e.nameLabel.setText (name40, juce::sendNotificationSync);
    EXPECT_EQ (f.layout().getChild (1)["name"].toString(), name40.substring (0, 32));
    EXPECT_EQ (f.layout().getChild (0)["name"].toString(), "Violins I");
    // Layout symbols never rename the track.
    EXPECT_EQ (registryNames (1), std::vector<std::string> { "Track 1" });
}

TEST (StageLayoutModel, RenameInDawModeRenamesTheTrack)
{
    const juce::String name40 = "Second violins, desks one to eight, rear";
    VelmoraProcessor other;
    EditorFixture f (EditorMode::dawTracks);
    auto& e = f.editor();
    e.sourceList.selectRow (0);

    // In DAW mode the row shows the name cut to 32 characters, while the track in the registry
    // receives the full 40-character name. "Track 2" belongs to `other` and is not touched.
    e.nameLabel.setText (name40, juce::sendNotificationSync);
    EXPECT_EQ (e.stageTree.getChild (0)["name"].toString(), name40.substring (0, 32));
    EXPECT_EQ (registryNames (1), (std::vector<std::string> { name40.toStdString(), "Track 2" }));

    // The next rebuild shows the name the track keeps.
    e.rebuildLiveScene();
    EXPECT_EQ (e.stageTree.getChild (0)["name"].toString(), name40);
    EXPECT_EQ (e.nameLabel.getText(), name40);
}

TEST (StageLayoutModel, ColourButtonCyclesThePalette)
{
    struct Case { juce::var family, colour; int index; const char* text; };
    // The palette has five entries, indexed by family. With no saved colour, a click moves from
    // the family's entry to the next one: family 2 gives index 3, and family 4 wraps to 0. A
    // family of 9 is clamped to 4. A saved colour found in the palette advances from its own
    // index, while an unknown or unreadable colour gives index 0.
    const Case cases[] = {
        { 2, {}, 3, "ffbd9448" },
        { 0, {}, 1, "ff409a87" },
        { 4, {}, 0, "ffc8794e" },
        { 9, {}, 0, "ffc8794e" }, // clamped to choir, the last entry, which wraps
        { 0, "ff528eae", 0, "ffc8794e" },
        { 1, "ff9973ad", 3, "ffbd9448" },
        { 1, "ff123456", 0, "ffc8794e" },
        { 1, "not a colour", 0, "ffc8794e" },
    };

    EditorFixture f (EditorMode::layout);
    auto& e = f.editor();
    f.selectRow (6);
    for (const auto& c : cases)
    {
        auto row = f.layout().getChild (6);
        row.setProperty ("family", c.family, nullptr);
        if (c.colour.isVoid())
            row.removeProperty ("colour", nullptr);
        else
            row.setProperty ("colour", c.colour, nullptr);

        e.colourButton.onClick();
        EXPECT_EQ ((int) row["colourIndex"], c.index) << c.family.toString() << " " << c.colour.toString();
        EXPECT_EQ (row["colour"].toString(), c.text);
        // The stored text and instrumentColour must agree on the ARGB value.
        EXPECT_EQ (VelmoraEditor::instrumentColour (row).getARGB(), (juce::uint32) juce::Colour::fromString (c.text).getARGB());
    }
}

TEST (StageLayoutModel, ColourButtonInDawModeRecoloursTheTrack)
{
    EditorFixture f (EditorMode::dawTracks);
    auto& e = f.editor();
    // A track colour that is not in the palette restarts at palette index 0. The track name is
    // expected to stay unchanged.
    e.colourButton.onClick(); // the default track colour is outside the palette
    const auto infos = InstanceRegistry::get().snapshotGroup (1);
    ASSERT_EQ (infos.size(), 1u);
    EXPECT_EQ (infos[0].colour, 0xffc8794eu);
    EXPECT_EQ (infos[0].trackName, "Track 1");
}

TEST (StageLayoutModel, InstrumentColourReadsColourTextOrFamily)
{
    struct Case { juce::var family, colour; juce::uint32 argb; };
    // Colour text wins over family whenever it is present. Without text, the family picks the
    // palette entry, and a missing or negative family falls back to entry 0. Empty text or text
    // with no digits gives ARGB 0.
    const Case cases[] = {
        { {}, {}, 0xffc8794e },
        { 3, {}, 0xffbd9448 },
        { -2, {}, 0xffc8794e },
        { 1, "ff102030", 0xff102030 },
        { 1, "#ff10:20:30", 0xff102030 }, // non-digits are skipped
        { 1, "", 0 },
        { 1, "zz", 0 },
    };
    for (const auto& c : cases)
    {
        juce::ValueTree row ("Instrument");
        if (! c.family.isVoid())
            row.setProperty ("family", c.family, nullptr);
        if (! c.colour.isVoid())
            row.setProperty ("colour", c.colour, nullptr);
        EXPECT_EQ (VelmoraEditor::instrumentColour (row).getARGB(), c.argb) << c.colour.toString();
    }
}

TEST (StageLayoutModel, VenuePresetsSetTheRoomInLayoutMode)
{
    struct Case { int id; float decay, size, damping; };
    // Each venue id sets decay, size and damping, each in its own gesture, in that order, and
    // stores the id in "venuePreset".
    const Case cases[] = {
        { 3, 3.6f, 1.65f, 0.42f }, { 2, 1.2f, 0.65f, 0.7f }, { 1, 2.2f, 1.0f, 0.55f },
    };

    EditorFixture f (EditorMode::layout);
    auto& e = f.editor();
    f.selectRow (7); // the selected symbol plays no part
    for (const auto& c : cases)
    {
        HostEventLog log (f.proc());
        e.venueBox.setSelectedId (c.id, juce::sendNotificationSync);
        EXPECT_NEAR (f.parameter ("decay"), c.decay, 1.0e-4f) << c.id;
        EXPECT_NEAR (f.parameter ("size"), c.size, 1.0e-4f);
        EXPECT_NEAR (f.parameter ("damping"), c.damping, 1.0e-4f);
        EXPECT_EQ ((int) f.state()["venuePreset"], c.id);
        const std::vector<std::string> expected { "begin decay", "set decay", "end decay", "begin size", "set size",
                                                  "end size", "begin damping", "set damping", "end damping" };
        EXPECT_EQ (log.events, expected);
    }

    // Any other id gives the scoring stage.
    f.setParameter ("decay", 5.0f);
    // Id 9 is not one of the listed presets, so it falls back to decay 2.2, the same value as id
    // 1, while the id itself is still stored.
    e.applyVenuePreset (9);
    EXPECT_NEAR (f.parameter ("decay"), 2.2f, 1.0e-4f);
    EXPECT_EQ ((int) f.state()["venuePreset"], 9);
}

TEST (StageLayoutModel, VenuePresetsReachTheSelectedRowsSceneGroupInDawMode)
{
    // Instance `elsewhere` is moved to group 4 so that it sits outside the scene group of the
    // selected row.
    VelmoraProcessor a, b, elsewhere;
    elsewhere.setParameterByIndex (param::group, 4.0f);
    EditorFixture f (EditorMode::dawTracks);
    auto& e = f.editor();
    e.sourceList.selectRow (1);

    // Every instance in the selected row's group receives the room parameters. The preset id is
    // stored only in the editor's own processor state, not in a's.
    e.venueBox.setSelectedId (3, juce::sendNotificationSync);
    for (auto* p : { &a, &b, f.processor.get() })
    {
        EXPECT_NEAR (p->getRawParameter (param::decay), 3.6f, 1.0e-4f);
        EXPECT_NEAR (p->getRawParameter (param::size), 1.65f, 1.0e-4f);
        EXPECT_NEAR (p->getRawParameter (param::damping), 0.42f, 1.0e-4f);
    }
    EXPECT_FLOAT_EQ (elsewhere.getRawParameter (param::decay), 2.2f);
    EXPECT_EQ ((int) f.state()["venuePreset"], 3);
    EXPECT_FALSE (a.parameters.state.hasProperty ("venuePreset"));
}
