/*
 * Rebuilds the editor's live stage tree from the registry's snapshot of every instance in this
 * instance's group. Each instance becomes one "Instrument" row holding its identity, place and
 * parameter values, plus one "controlN" value per entry of sliderParams. The selection stays on
 * the same instance id across rebuilds. The source list, any sliders not held by the mouse, and
 * the inspector are then refreshed from the new rows.
 */
#include "VelmoraEditor.h"

#include "registry/InstanceRegistry.h"

namespace velmora
{

namespace
{
// Values every live row carries under its parameter id, after "width".
constexpr int rowParameters[] = {
    param::size, param::height, param::yaw, param::pitch, param::roll, param::autoaim,
    param::mute, param::solo, param::bypass, param::micX, param::micY, param::micZ, param::micYaw
};

juce::String fromUtf8 (const std::string& text)
{
    return juce::String::fromUTF8 (text.data(), (int) text.size());
}
} // namespace

void VelmoraEditor::rebuildLiveScene()
{
    // The selection follows its instance, not its row number.
    const auto selectedId = stageTree.getChild (selectedRow)["id"].toString();

    const int group = sceneGroupFromValue (processor.getRawParameter (param::group));
    const auto snapshot = InstanceRegistry::get().snapshotGroup (group);

    stageTree = juce::ValueTree ("LiveScene");

    for (const auto& info : snapshot)
    {
        // Reads a parameter of this snapshot entry by index and widens it to double for storage as
        // a tree property.
        const auto value = [&info] (int index) { return (double) info.parameters[(size_t) index]; };

        juce::ValueTree row ("Instrument");
        row.setProperty ("id", fromUtf8 (info.id), nullptr);
        row.setProperty ("name", fromUtf8 (info.trackName), nullptr);
        row.setProperty ("output", fromUtf8 (info.outputFormat), nullptr);
        row.setProperty ("artwork", info.artwork, nullptr);
        row.setProperty ("x", value (param::x), nullptr);
        row.setProperty ("depth", value (param::depth), nullptr);
        row.setProperty ("colour", juce::Colour (info.colour).toString(), nullptr);
        // Stored as a bool: any value above 0.5 counts as hidden.
        row.setProperty ("hidden", info.parameters[param::hidden] > 0.5f, nullptr);
        row.setProperty ("peak", (double) info.peak, nullptr);
        row.setProperty ("width", value (param::width), nullptr);
        // Each of these is stored under its ParameterTable id rather than a fixed name.
        for (const int index : rowParameters)
            row.setProperty (ParameterTable[(size_t) index].id, value (index), nullptr);
        // Property "control0", "control1" and so on hold sliderParams[i]; the slider loop below
        // reads them back by the same index i.
        for (size_t i = 0; i < sliderParams.size(); ++i)
            row.setProperty ("control" + juce::String ((int) i), value (sliderParams[i]), nullptr);

        stageTree.appendChild (row, nullptr);
    }

    // If the old id is gone, the selection falls back to the first row; with duplicate ids the
    // last match wins.
    selectedRow = 0;
    for (int i = 0; i < stageTree.getNumChildren(); ++i)
        if (stageTree.getChild (i)["id"].toString() == selectedId)
            selectedRow = i;

    // Refreshed before selectRow so the list already knows the new row count.
    sourceList.updateContent();
    sourceList.selectRow (selectedRow);

    // A slider the user holds keeps its place.
    const auto row = stageTree.getChild (selectedRow);
    for (size_t i = 0; i < sliders.size(); ++i)
        if (! sliders[i].isMouseButtonDown())
            sliders[i].setValue ((double) row["control" + juce::String ((int) i)], juce::dontSendNotification);

    refreshInspector();
}

} // namespace velmora
