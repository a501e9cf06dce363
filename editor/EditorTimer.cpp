#include "VelmoraEditor.h"

#include "editor/OnScreen.h"

#include <cmath>

namespace velmora
{

void VelmoraEditor::timerCallback()
{
    // A host may hide its window around the editor without closing it: the
    // question must not stay on screen over whatever is shown instead.
    if (replaceQuestion != nullptr && ! isOnScreen (*this))
        dismissReplaceQuestion();

    // Once the host's window has settled, an open field that a late focus event
    // of that window left without the keyboard focus takes it back.
    if (auto* field = openTextField(); field != nullptr && ! field->hasKeyboardFocus (false))
        if (auto* peer = getPeer(); peer != nullptr && peer->isFocused())
            refocusTextField (*field);

    // The stage was pressed last, but a late focus event of the host's window
    // handed the keys to another control: they go back to the stage.
    if (stageHasKeys && hasKeyboardFocus (true) && ! hasKeyboardFocus (false) && openTextField() == nullptr)
        grabKeyboardFocus();

    // In DAW mode the inspector refresh after each rebuild sets these.
    if (! liveView)
    {
        muteButton.setToggleState (readSelectionValue ("mute") > 0.5f, juce::dontSendNotification);
        soloButton.setToggleState (readSelectionValue ("solo") > 0.5f, juce::dontSendNotification);
        bypassButton.setToggleState (readSelectionValue ("bypass") > 0.5f, juce::dontSendNotification);
    }

    statusLabel.setText ("OUTPUT  /  " + processor.describeOutputFormat(), juce::dontSendNotification);

    const bool ownRowSelected = ! liveView || findAssignedIndex() == selectedRow;
    loadIrButton.setEnabled (ownRowSelected && processor.hasStereoOutput());
    showImpulseResponseState(); // a host's restore may have changed it

    if (liveView)
    {
        // Never replace the rows under an interaction.
        bool busy = nameLabel.isBeingEdited();
        for (const auto& slider : sliders)
            busy = busy || slider.isMouseButtonDown();

        if (! (draggingSources || draggingMicrophone || orbiting || panning || busy))
        {
            const juce::ScopedValueSetter<bool> partsOnly (repaintingChangedPartsOnly, true);
            rebuildLiveScene();
        }

        repaintChangedParts();
        return;
    }

    // A restored state brings a new layout tree; the next tick goes on from there.
    const auto layout = processor.parameters.state.getChildWithName ("StageLayout");
    if (! layout.isValid() || stageTree != layout)
    {
        // A drag's row numbers belong to the old tree: the drag ends with it.
        if (draggingSources)
        {
            releaseHeldGestures();
            dragGesturesPending = false;
            draggingSources = false;
            dragEntries.clear();
        }

        loadStageLayout();
        return;
    }

    const int assigned = findAssignedIndex();
    if (assigned >= 0 && ! draggingSources)
    {
        const float x0 = processor.getRawParameter (param::x);
        const float d0 = processor.getRawParameter (param::depth);
        auto row = stageTree.getChild (assigned);

        // A symbol place that is not a number (read from a file) differs too.
        const auto differs = [] (float symbol, float parameter) { return ! (std::abs (symbol - parameter) <= 0.0001f); };
        if (differs ((float) row["x"], x0))
            row.setProperty ("x", (double) x0, nullptr);
        if (differs ((float) row["depth"], d0))
            row.setProperty ("depth", (double) d0, nullptr);
    }

    repaintChangedParts();
}

} // namespace velmora
