// Stand-ins for the painting, presets, stage camera and stage interaction
// operations, so this branch links before they land.
#include "VelmoraEditor.h"

namespace velmora
{

void VelmoraEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xffe7e6d7));
}

void VelmoraEditor::paintListBoxItem (int, juce::Graphics&, int, int, bool) {}

void VelmoraEditor::selectedRowsChanged (int lastRowSelected)
{
    // Out-of-range rows, including -1 when nothing is selected, are ignored and the previous
    // selectedRow stays.
    if (lastRowSelected < 0 || lastRowSelected >= stageTree.getNumChildren())
        return;
    selectedRow = lastRowSelected;
    // The live tree is rebuilt from the registry and is not part of the saved state, so only the
    // stored layout remembers the selection.
    if (! liveView)
        stageTree.setProperty ("selected", lastRowSelected, nullptr);
    // The inspector is refreshed so that it shows the newly selected row's values.
    refreshInspector();
}

void VelmoraEditor::mouseMove (const juce::MouseEvent&) {}
void VelmoraEditor::mouseDown (const juce::MouseEvent&) {}
void VelmoraEditor::mouseDrag (const juce::MouseEvent&) {}
void VelmoraEditor::mouseUp (const juce::MouseEvent&) {}
void VelmoraEditor::mouseDoubleClick (const juce::MouseEvent&) {}
void VelmoraEditor::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) {}
bool VelmoraEditor::keyPressed (const juce::KeyPress&) { return false; }

void VelmoraEditor::saveTrackPreset() {}
void VelmoraEditor::loadTrackPreset() {}
void VelmoraEditor::chooseImpulseResponse() {}
void VelmoraEditor::writeTrackPreset (const juce::Component::SafePointer<juce::Component>&, const juce::FileChooser&) {}
void VelmoraEditor::readTrackPreset (const juce::Component::SafePointer<juce::Component>&, const juce::FileChooser&) {}
void VelmoraEditor::applyChosenImpulseResponse (const juce::Component::SafePointer<juce::Component>&, const juce::FileChooser&) {}

// A default-constructed camera; yaw and elevation from loadStageLayout are not applied to it.
StageCamera VelmoraEditor::buildStageCamera() const { return {}; }
StagePoint VelmoraEditor::screenToStage (juce::Point<float>, float) const { return {}; }
juce::Point<float> VelmoraEditor::instrumentScreenPosition (int) const { return {}; }
juce::Point<float> VelmoraEditor::microphoneScreenPosition() const { return {}; }
// Every row reports the same display height, 0.8.
float VelmoraEditor::displayHeight (int) const { return 0.8f; }

void VelmoraEditor::drawStage (juce::Graphics&) {}

} // namespace velmora
