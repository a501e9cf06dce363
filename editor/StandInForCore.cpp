// Stand-ins for the other half of the editor, so that this branch links and
// its tests run. Deleted at merge.

#include "editor/VelmoraEditor.h"
#include "registry/InstanceRegistry.h"

#include <algorithm>
#include <cmath>

namespace velmora
{

namespace
{
constexpr juce::uint32 kPalette[] { 0xffc8794e, 0xff409a87, 0xff9973ad, 0xffbd9448, 0xff528eae };

// One row of the layout seeded when the state holds no "StageLayout" child: a name, a position in
// the -1..1 across and 0..1 deep ranges that setInstrumentPosition keeps, and a family index into
// kPalette.
struct DefaultRow
{
    const char* name;
    float x, depth;
    int family;
};

// The first entry becomes the assigned row in loadStageLayout, and its x and depth are replaced at
// once by this instance's own parameter values.
constexpr DefaultRow kDefaultOrchestra[] {
    { "Violins I", -0.65f, 0.22f, 0 }, { "Violins II", -0.27f, 0.28f, 0 }, { "Violas", 0.18f, 0.27f, 0 },
    { "Cellos", 0.61f, 0.22f, 0 },     { "Double basses", 0.76f, 0.49f, 0 }, { "Flutes", -0.34f, 0.54f, 1 },
    { "Oboes", 0.02f, 0.55f, 1 },      { "Clarinets", 0.34f, 0.56f, 1 },   { "Horns", -0.6f, 0.74f, 2 },
    { "Trumpets", -0.05f, 0.76f, 2 },  { "Trombones", 0.46f, 0.76f, 2 },   { "Percussion", 0.0f, 0.94f, 3 },
};

// std::round takes halves away from zero (2.5 -> 3, -2.5 -> -3), so snapping is symmetric about
// the stage centre.
int roundHalfAway (float v) { return (int) std::round (v); }
} // namespace

// The toggles and venue box are set with dontSendNotification, so restoring saved state fires no
// change callbacks; loadStageLayout sets the same three controls again from the same properties.
VelmoraEditor::VelmoraEditor (VelmoraProcessor& p)
    : juce::AudioProcessorEditor (p), processor (p)
{
    setLookAndFeel (&theme);
    setSize (1440, 900);
    addAndMakeVisible (sourceList);
    sourceList.setModel (this);
    sourceList.setRowHeight (34);

    const auto& state = processor.parameters.state;
    addAndMakeVisible (topViewToggle);
    topViewToggle.setToggleState ((bool) state.getProperty ("topView", false), juce::dontSendNotification);
    addAndMakeVisible (snapToggle);
    snapToggle.setToggleState ((bool) state.getProperty ("snapGrid", false), juce::dontSendNotification);
    venueBox.addItem ("Scoring Stage", 1);
    venueBox.addItem ("Chamber Room", 2);
    venueBox.addItem ("Grand Hall", 3);
    venueBox.setSelectedId ((int) state.getProperty ("venuePreset", 1), juce::dontSendNotification);
    fieldsToggle.setToggleState ((bool) state.getProperty ("spatialFields", true), juce::dontSendNotification);
    // The grid is always on when the editor opens; it is not read from the state.
    gridToggle.setToggleState (true, juce::dontSendNotification);
    addAndMakeVisible (loadIrButton);

    // This runs while liveView still holds its default false, so it reads or seeds the stored
    // "StageLayout" tree; only afterwards can rebuildLiveScene replace stageTree with the group's
    // scene.
    loadStageLayout();
    // Live view needs both the saved preference (true when absent) and a registry slot; with a
    // negative slot the stored layout is shown whatever the preference says.
    liveView = (bool) state.getProperty ("liveView", true) && processor.getRegistrySlot() >= 0;
    dawTracksToggle.setToggleState (liveView, juce::dontSendNotification);
    if (liveView)
        rebuildLiveScene();
}

VelmoraEditor::~VelmoraEditor()
{
    setLookAndFeel (nullptr);
    // A drag that still holds the x/depth gestures open is closed, so the host never sees a begin
    // without its end.
    if (positionGestureOpen)
        endPositionGesture();
    sourceList.setModel (nullptr);
}

void VelmoraEditor::resized()
{
    // The smaller ratio keeps the whole design visible: a 1080 x 900 window gives min(1.0, 0.75) =
    // 0.75.
    uiScale = std::min ((float) getHeight() / 900.0f, (float) getWidth() / 1440.0f);
    sourceList.setBounds (8, 130, 208, 635);
    // Bounds are in design pixels and the transform scales them: at 0.75 the 208 x 635 list covers
    // 156 x 476 window pixels.
    sourceList.setTransform (juce::AffineTransform::scale (uiScale));
}

void VelmoraEditor::timerCallback() {}

// Rows are stageTree's children in either mode, because rebuildLiveScene swaps stageTree itself.
int VelmoraEditor::getNumRows() { return stageTree.getNumChildren(); }

// Both position parameters open gestures together so a host records a drag as one edit; an id
// absent from the parameter tree is skipped.
void VelmoraEditor::beginPositionGesture()
{
    for (auto* id : { "x", "depth" })
        if (auto* parameter = processor.parameters.getParameter (id))
            parameter->beginChangeGesture();
}

void VelmoraEditor::endPositionGesture()
{
    for (auto* id : { "x", "depth" })
        if (auto* parameter = processor.parameters.getParameter (id))
            parameter->endChangeGesture();
}

// Plain values (x -1..1, depth 0..1) go through each parameter's range to 0..1 before the host is
// notified; no gesture is opened here, beginPositionGesture and endPositionGesture bracket it.
void VelmoraEditor::setOwnPosition (float x, float depth)
{
    for (auto [id, value] : { std::pair<const char*, float> { "x", x }, { "depth", depth } })
        if (auto* parameter = processor.parameters.getParameter (id))
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

// Null when the safe pointer was cleared or points at a component that is not an editor; every
// completion checks this before touching the editor.
VelmoraEditor* VelmoraEditor::editorFromSafePointer (const juce::Component::SafePointer<juce::Component>& pointer)
{
    return dynamic_cast<VelmoraEditor*> (pointer.getComponent());
}

void VelmoraEditor::bindInspectorSection() {}

void VelmoraEditor::refreshInspector() { repaint(); }

// The instance's own value is the fallback (0 for an unknown id); in live view the selected row's
// property of the same name wins, and rebuildLiveScene writes only x, depth, width and the
// paramIds list, so other ids still read the own value.
float VelmoraEditor::readSelectionValue (const juce::String& id) const
{
    const int index = parameterIndexOf (id);
    const float own = index >= 0 ? processor.getRawParameter (index) : 0.0f;
    if (! liveView)
        return own;
    return (float) stageTree.getChild (selectedRow).getProperty (juce::Identifier (id), (double) own);
}

// Live view writes to the selected row's instance through the registry with true as the last
// argument, where setSelectionParameter passes false; otherwise the processor's parameter is set
// directly.
void VelmoraEditor::setSelectionParameterByIndex (int index, float value)
{
    if (liveView)
        InstanceRegistry::get().setParameter (stageTree.getChild (selectedRow).getProperty ("id").toString().toStdString(),
                                              (std::uint32_t) index, value, true);
    else
        processor.setParameterByIndex (index, value);
}

void VelmoraEditor::setSelectionParameter (const juce::String& id, float value)
{
    if (liveView)
    {
        InstanceRegistry::get().setParameter (stageTree.getChild (selectedRow).getProperty ("id").toString().toStdString(),
                                              (std::uint32_t) parameterIndexOf (id), value, false);
        return;
    }
    // Off live view the processor's parameters belong to the assigned row only, so edits to any
    // other row, or with no row assigned (-1), are dropped.
    if (selectedRow != findAssignedIndex())
        return;
    if (auto* parameter = processor.parameters.getParameter (id))
    {
        // Each change is its own gesture, so a host records one edit per call.
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
        parameter->endChangeGesture();
    }
}

int VelmoraEditor::parameterIndexOf (const juce::String& id) { return findParameterIndex (id.toStdString()); }

// Two decimals: 0.456 shows as "0.46".
juce::String VelmoraEditor::formatInspectorValue (int, double, double value) { return juce::String (value, 2); }
double VelmoraEditor::parseInspectorValue (int, const juce::String& text) { return text.getDoubleValue(); }
void VelmoraEditor::onInspectorSliderChanged (int) {}

void VelmoraEditor::loadStageLayout()
{
    auto& state = processor.parameters.state;
    viewYaw = (float) state.getProperty ("cameraYaw", -0.28);
    // Elevation is kept in 0.28..1.45: a stored 2.0 opens at 1.45.
    viewElevation = juce::jlimit (0.28f, 1.45f, (float) state.getProperty ("cameraElevation", 0.72));
    topViewToggle.setToggleState ((bool) state.getProperty ("topView", false), juce::dontSendNotification);
    snapToggle.setToggleState ((bool) state.getProperty ("snapGrid", false), juce::dontSendNotification);
    venueBox.setSelectedId ((int) state.getProperty ("venuePreset", 1), juce::dontSendNotification);

    stageTree = state.getChildWithName ("StageLayout");
    if (! stageTree.isValid())
    {
        stageTree = juce::ValueTree ("StageLayout");
        // The new tree is attached to the state before rows are added; ValueTree shares its data,
        // so the rows added below land in the saved state too.
        state.appendChild (stageTree, nullptr);
        for (const auto& row : kDefaultOrchestra)
            addInstrument (row.name, row.x, row.depth, row.family);
        // The first default row is assigned by its freshly generated id and takes this instance's
        // current position.
        stageTree.setProperty ("assigned", stageTree.getChild (0).getProperty ("id"), nullptr);
        stageTree.getChild (0).setProperty ("x", (double) processor.getRawParameter (param::x), nullptr);
        stageTree.getChild (0).setProperty ("depth", (double) processor.getRawParameter (param::depth), nullptr);
    }

    // max(0, n - 1) keeps the range valid for an empty tree: 12 rows with a stored 20 select row
    // 11, no rows select 0.
    selectedRow = juce::jlimit (0, std::max (0, stageTree.getNumChildren() - 1), (int) stageTree.getProperty ("selected", 0));
    sourceList.updateContent();
    sourceList.selectRow (selectedRow, false, true);
    refreshInspector();
}

void VelmoraEditor::addInstrument (const juce::String& name, float x, float depth, int family)
{
    juce::ValueTree row ("Instrument");
    // A new Uuid per row keeps ids unique, which findAssignedIndex and rebuildLiveScene rely on to
    // match rows.
    row.setProperty ("id", juce::Uuid().toString(), nullptr);
    row.setProperty ("name", name, nullptr);
    row.setProperty ("x", (double) x, nullptr);
    row.setProperty ("depth", (double) depth, nullptr);
    row.setProperty ("family", family, nullptr);
    stageTree.appendChild (row, nullptr);
}

int VelmoraEditor::findAssignedIndex() const
{
    // Live view matches this instance's id, otherwise the stored "assigned" id; the first matching
    // row wins and no match gives -1.
    const auto key = liveView ? processor.getInstanceId() : stageTree.getProperty ("assigned").toString();
    for (int i = 0; i < stageTree.getNumChildren(); ++i)
        if (stageTree.getChild (i).getProperty ("id").toString() == key)
            return i;
    return -1;
}

juce::Colour VelmoraEditor::instrumentColour (const juce::ValueTree& row)
{
    // An explicit colour string, as rebuildLiveScene writes, wins over the family palette.
    if (row.hasProperty ("colour"))
        return juce::Colour::fromString (row.getProperty ("colour").toString());
    return juce::Colour (kPalette[juce::jlimit (0, 4, (int) row.getProperty ("family", 0))]);
}

void VelmoraEditor::setInstrumentPosition (int row, float x, float depth)
{
    if (snapToggle.getToggleState())
    {
        // Snapping uses the selected row's "size", not that of the row being moved. With size 1: x
        // steps are 1/(0.42*18), so 0.5 -> 3.78 -> 4 -> 0.529; d is 19, so depth 0.5 -> 9.5 -> 10
        // -> 0.526.
        const float size = readSelectionValue ("size");
        const float w = 18.0f * size;
        x = (float) roundHalfAway (x * 0.42f * w) / (w * 0.42f);
        const float d = 25.0f * size - 6.0f;
        depth = (float) roundHalfAway (d * depth) / d;
    }
    // The clamp runs after snapping, so a snapped value never leaves the stage ranges.
    x = juce::jlimit (-1.0f, 1.0f, x);
    depth = juce::jlimit (0.0f, 1.0f, depth);

    auto tree = stageTree.getChild (row);
    tree.setProperty ("x", (double) x, nullptr);
    tree.setProperty ("depth", (double) depth, nullptr);

    if (liveView)
    {
        const auto id = tree.getProperty ("id").toString().toStdString();
        // In live view the moved row's instance receives x as parameter 0 and depth as parameter
        // 1.
        InstanceRegistry::get().setParameter (id, 0, x, false);
        InstanceRegistry::get().setParameter (id, 1, depth, false);
    }
    else if (row == findAssignedIndex())
    {
        // Off live view only the assigned row drives this instance's own parameters; other rows
        // change only in the tree.
        setOwnPosition (x, depth);
    }
    repaint();
}

void VelmoraEditor::assignSelectedInstrument() {}
void VelmoraEditor::removeSelectedInstrument() {}
void VelmoraEditor::renameSelectedInstrument() {}
void VelmoraEditor::cycleSelectedColour() {}
void VelmoraEditor::applyVenuePreset (int) {}
void VelmoraEditor::applyVenueParameter (const juce::String&, float) {}
void VelmoraEditor::addInstrumentFromBox() {}

void VelmoraEditor::rebuildLiveScene()
{
    // The selection is remembered by id before stageTree is replaced, because row numbers change
    // with the new snapshot.
    const auto remembered = stageTree.getChild (selectedRow).getProperty ("id").toString();
    const int group = (int) processor.getRawParameter (param::group);
    // The live tree is not appended to the state, so nothing written to it is saved with the
    // instance.
    stageTree = juce::ValueTree ("LiveScene");

    // Copied into each row so that readSelectionValue can read them from the selected row in live
    // view.
    static const char* const paramIds[] { "size", "height", "yaw", "pitch", "roll", "autoaim", "mute", "solo",
                                          "bypass", "micX", "micY", "micZ", "micYaw" };
    for (const auto& info : InstanceRegistry::get().snapshotGroup (group))
    {
        juce::ValueTree row ("Instrument");
        row.setProperty ("id", juce::String (info.id), nullptr);
        row.setProperty ("name", juce::String::fromUTF8 (info.trackName.c_str()), nullptr);
        row.setProperty ("output", juce::String (info.outputFormat), nullptr);
        row.setProperty ("artwork", info.artwork, nullptr);
        row.setProperty ("x", (double) info.parameters[param::x], nullptr);
        row.setProperty ("depth", (double) info.parameters[param::depth], nullptr);
        row.setProperty ("colour", juce::Colour (info.colour).toString(), nullptr);
        // A parameter above 0.5 counts as hidden.
        row.setProperty ("hidden", info.parameters[param::hidden] > 0.5f, nullptr);
        row.setProperty ("peak", (double) info.peak, nullptr);
        row.setProperty ("width", (double) info.parameters[param::width], nullptr);
        for (auto* id : paramIds)
            row.setProperty (id, (double) info.parameters[(size_t) findParameterIndex (id)], nullptr);
        stageTree.appendChild (row, nullptr);
    }

    // A remembered row that has left the group selects row 0; with duplicate ids the last match
    // wins.
    selectedRow = 0;
    for (int i = 0; i < stageTree.getNumChildren(); ++i)
        if (stageTree.getChild (i).getProperty ("id").toString() == remembered)
            selectedRow = i;

    sourceList.updateContent();
    sourceList.selectRow (selectedRow, false, true);
    refreshInspector();
}

} // namespace velmora
