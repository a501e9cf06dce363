/*
 * Keeps the stage layout, a "StageLayout" child of the processor's state whose "Instrument" rows
 * hold id, name, x, depth, family and an optional colour, and ties it to this instance's
 * parameters or, in live view, to the instance registry. loadStageLayout runs first: it restores
 * camera angles and control states, finds or creates the layout with a default orchestra, and
 * clamps the selected row. Edits write the row, then send the value to the registry under the
 * row's id in live view, or to this instance's own parameters when the row is the assigned one.
 * Assignment and removal bracket their own position change in a gesture.
 */
#include "VelmoraEditor.h"

#include "engine/StateBlob.h"
#include "registry/InstanceRegistry.h"

#include <cmath>

namespace velmora
{

namespace
{
// Strings, woodwinds, brass, percussion, choir and custom sources.
constexpr std::uint32_t familyPalette[] = { 0xffc8794e, 0xff409a87, 0xff9973ad, 0xffbd9448, 0xff528eae };
// Must match familyPalette's five entries: instrumentColour clamps family to it and
// cycleSelectedColour wraps with it.
constexpr int paletteSize = 5;

struct DefaultRow
{
    const char* name;
    float x, depth;
    int family;
};

// x lies in -1 to 1 and depth in 0 to 1, the ranges setInstrumentPosition clamps to; family
// indexes familyPalette.
constexpr DefaultRow defaultOrchestra[] = {
    { "Violins I", -0.65f, 0.22f, 0 },  { "Violins II", -0.27f, 0.28f, 0 }, { "Violas", 0.18f, 0.27f, 0 },
    { "Cellos", 0.61f, 0.22f, 0 },      { "Double basses", 0.76f, 0.49f, 0 }, { "Flutes", -0.34f, 0.54f, 1 },
    { "Oboes", 0.02f, 0.55f, 1 },       { "Clarinets", 0.34f, 0.56f, 1 },   { "Horns", -0.6f, 0.74f, 2 },
    { "Trumpets", -0.05f, 0.76f, 2 },   { "Trombones", 0.46f, 0.76f, 2 },   { "Percussion", 0.0f, 0.94f, 3 },
};

struct VenueRoom
{
    float decay, size, damping;
};

// id is the venue box's selected id; any id other than 2 or 3, including 1, the default
// loadStageLayout uses, gives the last room.
VenueRoom venueRoom (int id)
{
    switch (id)
    {
        case 2:  return { 1.2f, 0.65f, 0.7f };  // "Chamber Room"
        case 3:  return { 3.6f, 1.65f, 0.42f }; // "Grand Hall"
        default: return { 2.2f, 1.0f, 0.55f };  // "Scoring Stage"
    }
}

// The row's "id" as std::string, the key these methods pass to the registry in live view.
std::string rowId (const juce::ValueTree& row)
{
    return row["id"].toString().toStdString();
}
} // namespace

void VelmoraEditor::loadStageLayout()
{
    auto state = processor.parameters.state;

    // A preset may say "nan": a non-finite angle counts as missing, or the
    // whole stage would be drawn nowhere.
    const auto angle = [&state] (const char* id, float fallback)
    {
        const auto value = (float) state.getProperty (id, fallback);
        return std::isfinite (value) ? value : fallback;
    };
    viewYaw = angle ("cameraYaw", -0.28f);
    // Elevation is kept between 0.28 and 1.45, the same range orbiting uses.
    viewElevation = juce::jlimit (0.28f, 1.45f, angle ("cameraElevation", 0.72f));

    // Controls are restored without notifying their listeners.
    topViewToggle.setToggleState ((bool) state.getProperty ("topView", false), juce::dontSendNotification);
    snapToggle.setToggleState ((bool) state.getProperty ("snapGrid", false), juce::dontSendNotification);
    venueBox.setSelectedId ((int) state.getProperty ("venuePreset", 1), juce::dontSendNotification);

    stageTree = state.getChildWithName ("StageLayout");

    if (! stageTree.isValid())
    {
        // The new layout is appended to the state, so it is saved with it, then filled with the
        // twelve default rows.
        stageTree = juce::ValueTree ("StageLayout");
        state.appendChild (stageTree, nullptr);

        for (const auto& row : defaultOrchestra)
            addInstrument (row.name, row.x, row.depth, row.family);

        // The first violins stand for this instance, where its parameters put it.
        auto first = stageTree.getChild (0);
        stageTree.setProperty ("assigned", first["id"], nullptr);
        first.setProperty ("x", (double) processor.getRawParameter (param::x), nullptr);
        first.setProperty ("depth", (double) processor.getRawParameter (param::depth), nullptr);
    }

    const int rows = stageTree.getNumChildren();
    // The stored index is clamped to the rows present: 15 with 12 rows gives 11, and an empty
    // layout gives 0.
    selectedRow = juce::jlimit (0, juce::jmax (0, rows - 1), (int) stageTree.getProperty ("selected", 0));

    sourceList.updateContent();
    sourceList.selectRow (selectedRow);
    refreshInspector();
}

void VelmoraEditor::addInstrument (const juce::String& name, float x, float depth, int family)
{
    // Without a layout tree the row would go nowhere, so nothing is added.
    if (! stageTree.isValid())
        return;

    juce::ValueTree row ("Instrument");
    // A fresh Uuid string per row is the id that findAssignedIndex and the registry match on.
    row.setProperty ("id", juce::Uuid().toString(), nullptr);
    row.setProperty ("name", name, nullptr);
    row.setProperty ("x", (double) x, nullptr);
    row.setProperty ("depth", (double) depth, nullptr);
    row.setProperty ("family", family, nullptr);
    stageTree.appendChild (row, nullptr);
}

void VelmoraEditor::addInstrumentFromBox()
{
    const int id = addInstrumentBox.getSelectedId();
    if (id == 0)
        return;

    // At kMaxLayoutRows the request is dropped, but the box is still reset below.
    if (stageTree.getNumChildren() < kMaxLayoutRows)
    {
        // Family is id minus one capped at 4, so id 7 gives family 4, the last palette colour; the
        // row starts at x 0, depth 0.4.
        addInstrument (addInstrumentBox.getText(), 0.0f, 0.4f, juce::jmin (id - 1, paletteSize - 1));
        sourceList.updateContent();
        sourceList.selectRow (stageTree.getNumChildren() - 1);
    }

    addInstrumentBox.setSelectedId (0, juce::dontSendNotification);
}

int VelmoraEditor::findAssignedIndex() const
{
    // In live view a row's id is an instance id, so this instance's own id finds its row;
    // otherwise the layout's "assigned" id does. No match gives -1.
    const auto key = liveView ? processor.getInstanceId() : stageTree["assigned"].toString();

    for (int i = 0; i < stageTree.getNumChildren(); ++i)
        if (stageTree.getChild (i)["id"].toString() == key)
            return i;
    return -1;
}

juce::Colour VelmoraEditor::instrumentColour (const juce::ValueTree& row)
{
    // A stored "colour" string, as cycleSelectedColour writes, overrides the family colour.
    if (row.hasProperty ("colour"))
        return juce::Colour::fromString (row["colour"].toString());

    const int family = juce::jlimit (0, paletteSize - 1, (int) row.getProperty ("family", 0));
    return juce::Colour (familyPalette[family]);
}

void VelmoraEditor::setInstrumentPosition (int row, float x, float depth)
{
    if (snapToggle.getToggleState())
    {
        // Whole metres of the room: 0.42 W metres from the centre line to x = 1,
        // D metres from front to back.
        const float size = readSelectionValue ("size");
        const float halfWidth = 18.0f * size * 0.42f;
        const float roomDepth = 25.0f * size - 6.0f;
        // A size of 0.24 or less makes roomDepth zero or negative, and snapping is skipped rather
        // than dividing by it.
        if (halfWidth > 0.0f && roomDepth > 0.0f)
        {
            x = std::round (x * halfWidth) / halfWidth;
            depth = std::round (roomDepth * depth) / roomDepth;
        }
    }

    // Clamping after snapping keeps a snapped value in range.
    x = juce::jlimit (-1.0f, 1.0f, x);
    depth = juce::jlimit (0.0f, 1.0f, depth);

    auto tree = stageTree.getChild (row);
    if (tree.isValid())
    {
        tree.setProperty ("x", (double) x, nullptr);
        tree.setProperty ("depth", (double) depth, nullptr);
    }

    if (liveView)
    {
        auto& registry = InstanceRegistry::get();
        registry.setParameter (rowId (tree), param::x, x, false);
        registry.setParameter (rowId (tree), param::depth, depth, false);
    }
    else if (row == findAssignedIndex())
    {
        // The caller owns the gesture.
        setOwnPosition (x, depth);
    }

    repaint();
}

void VelmoraEditor::assignSelectedInstrument()
{
    const auto row = stageTree.getChild (selectedRow);
    if (liveView || ! row.isValid())
        return;

    // Reassigning moves this instance to the row's place, as one host gesture.
    beginPositionGesture();
    stageTree.setProperty ("assigned", row["id"], nullptr);
    setOwnPosition ((float) row["x"], (float) row["depth"]);
    endPositionGesture();
    refreshInspector();
    sourceList.repaint();
}

void VelmoraEditor::removeSelectedInstrument()
{
    // At least one row always remains, and live view rows are not removed here.
    if (liveView || stageTree.getNumChildren() < 2)
        return;

    commitPendingEdits(); // while the row edited is still there
    const int assigned = findAssignedIndex();
    const int removed = selectedRow;
    stageTree.removeChild (removed, nullptr);
    // The selection keeps its index, or moves to the new last row: removing row 11 of 12 selects
    // row 10.
    selectedRow = juce::jmin (stageTree.getNumChildren() - 1, selectedRow);

    // assigned was found before the removal, so this compares old indices.
    if (assigned == removed)
    {
        // The row that moves into the removed one's place takes over this instance.
        const auto row = stageTree.getChild (selectedRow);
        beginPositionGesture();
        stageTree.setProperty ("assigned", row["id"], nullptr);
        setOwnPosition ((float) row["x"], (float) row["depth"]);
        endPositionGesture();
    }

    stageTree.setProperty ("selected", selectedRow, nullptr);
    sourceList.updateContent();
    sourceList.selectRow (selectedRow);
    refreshInspector();
}

void VelmoraEditor::renameSelectedInstrument()
{
    auto row = stageTree.getChild (selectedRow);
    // A pasted name may hold characters a saved state cannot carry.
    const auto text = storableText (nameLabel.getText(), (int) InstanceRegistry::maxNameCharacters);

    if (liveView)
        InstanceRegistry::get().setTrackNameAndColour (rowId (row), text.toStdString(), instrumentColour (row).getARGB());

    if (row.isValid())
        row.setProperty ("name", text.substring (0, kMaxLayoutNameLength), nullptr);

    sourceList.repaint();
    repaint();
}

void VelmoraEditor::cycleSelectedColour()
{
    auto row = stageTree.getChild (selectedRow);
    const auto colour = instrumentColour (row).getARGB();

    // A palette colour advances to the next entry; any other colour starts over.
    int next = 0;
    // Entry 1 gives next 2, entry 5 wraps to 0, and a colour matching no entry gives 0.
    for (int j = 1; j <= paletteSize; ++j)
        if (colour == familyPalette[j - 1])
            next = j % paletteSize;

    if (row.isValid())
    {
        // Only the "colour" string is read back by instrumentColour.
        row.setProperty ("colourIndex", next, nullptr);
        row.setProperty ("colour", juce::Colour (familyPalette[next]).toString(), nullptr);
    }

    if (liveView)
        InstanceRegistry::get().setTrackNameAndColour (rowId (row), row["name"].toString().toStdString(), familyPalette[next]);

    sourceList.repaint();
    repaint();
}

void VelmoraEditor::applyVenuePreset (int id)
{
    const auto room = venueRoom (id);
    applyVenueParameter ("decay", room.decay);
    applyVenueParameter ("size", room.size);
    applyVenueParameter ("damping", room.damping);
    // The preset id is stored so loadStageLayout can restore the venue box.
    processor.parameters.state.setProperty ("venuePreset", id, nullptr);
}

void VelmoraEditor::applyVenueParameter (const juce::String& id, float value)
{
    if (liveView)
    {
        // In live view the value goes to the registry for the selected row's instance, by the
        // index parameterIndexOf gives.
        InstanceRegistry::get().setParameter (rowId (stageTree.getChild (selectedRow)),
                                              (std::uint32_t) parameterIndexOf (id), value, true);
        return;
    }

    setOwnParameterAsGesture (id, value);
}

} // namespace velmora
