/*
 * Binds the inspector's six sliders to the parameters of the chosen section and turns values to
 * and from text. In layout mode each slider drives this processor through an attachment. In live
 * view the sliders, the switches and the selection setters write through the instance registry to
 * the selected row's instance, and also write the value into that row. refreshInspector then sets
 * buttons, status, name and artwork from the selected row. Gestures begun here are kept in
 * heldGestures until releaseHeldGestures ends each one, whether it was on this processor or on a
 * registry instance.
 */
#include "VelmoraEditor.h"

#include "registry/InstanceRegistry.h"

#include <cmath>

namespace velmora
{

namespace
{
// The position in each list is the selector's value: formatInspectorValue passes 4 and 2 as the
// last index, and parseInspectorValue passes 5 and 3 as the counts.
const char* const profileNames[] = { "Omni", "Soft", "Medium", "Focused", "Generic" };
const char* const mixModeNames[] = { "Classical", "Scoring", "Pop" };

// Nearest name of a selector value; halves round away from zero.
juce::String selectorName (const char* const* names, int last, double value)
{
    // For example, 2.5 rounds to 3 ("Focused"), 7 is clamped to 4 ("Generic"), and NaN becomes 0
    // ("Omni").
    const double rounded = std::isfinite (value) ? std::round (value) : 0.0;
    const int index = (int) juce::jlimit (0.0, (double) last, rounded);
    return names[index];
}

// Matching ignores case, so "focused" gives 3; any text that names no entry gives -1.
int selectorIndex (const char* const* names, int count, const juce::String& text)
{
    for (int i = 0; i < count; ++i)
        if (text.equalsIgnoreCase (names[i]))
            return i;
    return -1;
}

std::string rowId (const juce::ValueTree& row)
{
    return row["id"].toString().toStdString();
}

// The live row shows a value sent to its instance at once, so that the next
// wheel step within the same timer tick starts from it; the next rebuild
// replaces it with what the instance reports.
void writeLiveValue (juce::ValueTree& row, int index, float value)
{
    // An invalid row (selectedRow past the end) or an index outside the table writes nothing.
    if (row.isValid() && index >= 0 && index < kNumParameters)
        row.setProperty (ParameterTable[(size_t) index].id, (double) value, nullptr);
}
} // namespace

int VelmoraEditor::parameterIndexOf (const juce::String& id)
{
    return findParameterIndex (id.toStdString());
}

juce::String VelmoraEditor::formatInspectorValue (int parameterIndex, double step, double value)
{
    // Selector parameters always show a name, whatever their step.
    if (parameterIndex == param::profile)
        return selectorName (profileNames, 4, value);
    if (parameterIndex == param::mode)
        return selectorName (mixModeNames, 2, value);

    // A switch is a stepped parameter whose range is exactly 0..1. A 0..1 parameter with step 0
    // still shows digits, such as "0.37".
    const bool isSwitch = parameterIndex >= 0 && parameterIndex < kNumParameters
                       && ParameterTable[(size_t) parameterIndex].minimum == 0.0f
                       && ParameterTable[(size_t) parameterIndex].maximum == 1.0f;
    if (step > 0.0 && isSwitch)
        return value > 0.5 ? "On" : "Off";

    // Continuous parameters get two decimals; stepped ones use the framework's default number
    // text.
    return step == 0.0 ? juce::String (value, 2) : juce::String (value);
}

double VelmoraEditor::parseInspectorValue (int parameterIndex, const juce::String& text)
{
    // A text that names no list entry falls through to the later rules.
    if (parameterIndex == param::profile)
        if (const int index = selectorIndex (profileNames, 5, text); index >= 0)
            return index;
    if (parameterIndex == param::mode)
        if (const int index = selectorIndex (mixModeNames, 3, text); index >= 0)
            return index;

    // These two words are accepted for any parameter: "on" typed into a gain box sets 1.0.
    if (text.equalsIgnoreCase ("On"))
        return 1.0;
    if (text.equalsIgnoreCase ("Off"))
        return 0.0;

    // The framework also reads "nan" and "inf", which are no number to set.
    const double value = text.getDoubleValue();
    // Text with no number in it, such as "abc", reads as 0.
    return std::isfinite (value) ? value : 0.0;
}

void VelmoraEditor::bindInspectorSection()
{
    for (size_t k = 0; k < sliders.size(); ++k)
    {
        auto& slider = sliders[k];
        // The old attachment goes before setRange below. Otherwise a value clamped into the new
        // range would still be written to the previous section's parameter.
        attachments[k].reset();
        slider.onValueChange = nullptr;
        slider.onDragStart = nullptr;
        slider.onDragEnd = nullptr;
        // The attachment leaves its parameter's default behind for double clicks.
        slider.setDoubleClickReturnValue (false, 0.0);

        // The section index comes from sectionBox as 0..6; the table gives one parameter per
        // slider.
        const int p = sectionTable[(size_t) section][k];
        sliderParams[k] = p;
        const auto& spec = ParameterTable[(size_t) p];

        slider.setRange (spec.minimum, spec.maximum, spec.step);
        captions[k].setText (juce::String (spec.name).toUpperCase(), juce::dontSendNotification);

        // In live view no attachment exists, so value changes, drag start and drag end are the
        // only paths to the registry.
        if (liveView)
        {
            slider.onValueChange = [this, k] { onInspectorSliderChanged ((int) k); };
            // One drag (or one typed value) is one gesture on each instance it reaches.
            slider.onDragStart = [this, k]
            {
                const int index = sliderParams[k];
                holdRowGesture (selectedRow, index, inspectorPropagates (index));
            };
            slider.onDragEnd = [this] { releaseHeldGestures(); };
        }
        else
            attachments[k] = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (processor.parameters, spec.id, slider);

        // After the attachment, which installs text functions of its own.
        const double step = spec.step;
        // p and step are captured by value, so these functions stay correct until the next rebind
        // replaces them.
        slider.textFromValueFunction = [p, step] (double value) { return formatInspectorValue (p, step, value); };
        slider.valueFromTextFunction = [p] (const juce::String& text) { return parseInspectorValue (p, text); };
        slider.updateText();
    }

    // The enable rules in refreshInspector depend on sliderParams, so they run only after every
    // slider is rebound.
    refreshInspector();
}

bool VelmoraEditor::inspectorPropagates (int p) const
{
    // Scene-wide controls reach the whole group; the room controls only while
    // this instance links them.
    if (p == param::micX || p == param::micY || p == param::micZ
        || p == param::globalWet || p == param::mode || p == param::micYaw)
        return true;
    // For example, decay propagates only while groupLink reads above 0.5. Microphone, wet, mode
    // and yaw always propagate.
    return (p == param::decay || p == param::damping || p == param::size)
        && processor.getRawParameter (param::groupLink) > 0.5f;
}

void VelmoraEditor::onInspectorSliderChanged (int slider)
{
    const int p = sliderParams[(size_t) slider];
    const auto value = (float) sliders[(size_t) slider].getValue();
    InstanceRegistry::get().setParameter (rowId (stageTree.getChild (selectedRow)), (std::uint32_t) p, value, inspectorPropagates (p));
}

void VelmoraEditor::refreshInspector()
{
    const auto row = stageTree.getChild (selectedRow);
    const int ownRow = findAssignedIndex();
    const bool ownSelected = selectedRow == ownRow;
    // Layout symbols other than the assigned one have no audio, so their switches stay disabled.
    const bool audioControls = liveView || ownSelected;

    const std::pair<juce::TextButton*, const char*> switches[] = {
        { &muteButton, "mute" }, { &soloButton, "solo" }, { &bypassButton, "bypass" }
    };
    for (const auto& [button, id] : switches)
    {
        button->setEnabled (audioControls);
        const float own = processor.getRawParameter (parameterIndexOf (id));
        // In live view a row without the property falls back to this processor's own value.
        const float value = liveView ? (float) row.getProperty (id, own) : own;
        button->setToggleState (value > 0.5f, juce::dontSendNotification);
    }

    const auto format = liveView && row.hasProperty ("output") ? row["output"].toString()
                                                               : processor.describeOutputFormat();
    statusLabel.setText ("OUTPUT  /  " + format, juce::dontSendNotification);

    for (size_t k = 0; k < sliders.size(); ++k)
    {
        const int p = sliderParams[k];
        // For example, a format starting with "Stereo" disables lfeGain and enables hoaStereo. An
        // "AmbiX" format disables maxRE, lfeGain and hoaStereo.
        const bool disabled = (p == param::maxRE && format.startsWith ("AmbiX"))
                           || (p == param::lfeGain && (format.startsWith ("AmbiX") || format.startsWith ("Stereo")))
                           || (p == param::hoaStereo && ! format.startsWith ("Stereo"));
        sliders[k].setEnabled (! disabled);
    }

    // Text being typed is not overwritten by the row's name.
    if (! nameLabel.isBeingEdited())
        nameLabel.setText (row.getProperty ("name", "Instrument").toString(), juce::dontSendNotification);

    if (liveView)
        assignButton.setButtonText (ownSelected ? "This DAW track" : "Remote DAW track");
    else
        assignButton.setButtonText (ownSelected ? "Assigned to this track" : "Assign this track");
    assignButton.setEnabled (! liveView && ! ownSelected && row.isValid());

    // A file may hold any number here; only -1..15 name an item.
    const int artwork = row.getProperty ("artwork", -1);
    // The box is resynced only while it still shows the item last placed there. Artwork 3 gives id
    // 5, and 20 gives id 0, which clears the selection.
    if (artworkBox.getSelectedId() == artworkItemShown)
    {
        artworkItemShown = artwork >= -1 && artwork <= 15 ? artwork + 2 : 0;
        artworkBox.setSelectedId (artworkItemShown, juce::dontSendNotification);
    }

    // Removal needs at least two rows, so the layout never becomes empty.
    removeButton.setEnabled (! liveView && stageTree.getNumChildren() >= 2);

    const bool ownActions = ! liveView || ownSelected;
    saveTrackButton.setEnabled (ownActions);
    loadTrackButton.setEnabled (ownActions);
    loadIrButton.setEnabled (ownActions && processor.hasStereoOutput());

    // During the timer's rebuild this flag is set, and repaintChangedParts repaints instead.
    if (! repaintingChangedPartsOnly)
        repaint();
}

float VelmoraEditor::readSelectionValue (const juce::String& id) const
{
    // Live rows carry the values reported by their instances; an unknown id outside live view
    // reads 0.
    if (liveView)
    {
        const auto row = stageTree.getChild (selectedRow);
        if (row.hasProperty (id))
            return (float) row[id];
    }

    const int index = parameterIndexOf (id);
    return index >= 0 ? processor.getRawParameter (index) : 0.0f;
}

void VelmoraEditor::setSelectionParameterByIndex (int index, float value)
{
    if (liveView)
    {
        auto row = stageTree.getChild (selectedRow);
        // Writing by index propagates to the group, unlike setSelectionParameter below.
        InstanceRegistry::get().setParameter (rowId (row), (std::uint32_t) index, value, true);
        writeLiveValue (row, index, value);
        return;
    }

    if (index >= 0 && index < kNumParameters)
        processor.setParameterByIndex (index, value);
}

void VelmoraEditor::setSelectionParameter (const juce::String& id, float value)
{
    if (liveView)
    {
        auto row = stageTree.getChild (selectedRow);
        const int index = parameterIndexOf (id);
        InstanceRegistry::get().setParameter (rowId (row), (std::uint32_t) index, value, false);
        writeLiveValue (row, index, value);
        return;
    }

    // Layout symbols other than the assigned one make no sound.
    if (selectedRow != findAssignedIndex())
        return;

    setOwnParameterAsGesture (id, value);
}

void VelmoraEditor::setOwnParameterAsGesture (const juce::String& id, float value)
{
    const int index = parameterIndexOf (id);
    // An id that names no parameter is ignored.
    if (index >= 0)
        processor.setParameterByIndex (index, value);
}

void VelmoraEditor::commitPendingEdits()
{
    // hideEditor(false) keeps the typed text, so onTextChange and the slider's text parse still
    // apply it before the view changes.
    if (nameLabel.isBeingEdited())
        nameLabel.hideEditor (false);
    for (auto& slider : sliders)
        slider.hideTextBox (false);
}

void VelmoraEditor::holdOwnGesture (int index)
{
    processor.beginParameterGesture (index);
    // The empty instance id marks a gesture on this processor; releaseHeldGestures ends it there.
    heldGestures.push_back ({ {}, index });
}

void VelmoraEditor::holdSelectionGesture (int index)
{
    if (! liveView)
    {
        holdOwnGesture (index);
        return;
    }

    holdRowGesture (selectedRow, index, true);
}

void VelmoraEditor::holdRowGesture (int row, int index, bool propagate)
{
    // The registry returns the id of each instance where a gesture began, so the release ends
    // exactly those.
    for (auto& id : InstanceRegistry::get().beginParameterGesture (rowId (stageTree.getChild (row)), (std::uint32_t) index, propagate))
        heldGestures.push_back ({ std::move (id), index });
}

void VelmoraEditor::releaseHeldGestures()
{
    // Taken first: closing a gesture notifies the host, which may call back in.
    const auto held = std::move (heldGestures);
    // clear() leaves the moved-from vector empty, so any gesture a host callback adds during the
    // loop is kept for a later release.
    heldGestures.clear();

    for (const auto& gesture : held)
    {
        if (gesture.instanceId.empty())
            processor.endParameterGesture (gesture.index);
        else
            InstanceRegistry::get().endParameterGesture (gesture.instanceId, (std::uint32_t) gesture.index);
    }
}

} // namespace velmora
