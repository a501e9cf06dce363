#include "VelmoraEditor.h"

#include "editor/stageview/InstrumentArtwork.h"
#include "registry/InstanceRegistry.h"

#include <cmath>

namespace velmora
{

namespace
{
constexpr int designWidth = 1440;
constexpr int designHeight = 900;
constexpr int minimumWidth = 1008, minimumHeight = 630, maximumWidth = 2160, maximumHeight = 1350;

// Room a host's window needs around its editor: title bar and toolbar.
constexpr int hostFrameWidth = 16, hostFrameHeight = 80;

const char* const sectionNames[] = {
    "Mix controls", "Position / rotation", "Direct sound", "Microphone",
    "Channel / scene group", "Room / wet EQ", "Spatial output"
};

const char* const addItemNames[] = { "Strings", "Woodwinds", "Brass", "Percussion", "Choir", "Custom source" };

const char* const venueNames[] = { "Scoring Stage", "Chamber Room", "Grand Hall" };

const juce::Point<float> stageCentre { 230.0f + 884.0f * 0.5f, 126.0f + 686.0f * 0.5f };
} // namespace

juce::Rectangle<int> VelmoraEditor::openingSize (juce::Rectangle<int> workArea)
{
    const auto room = workArea.reduced (hostFrameWidth / 2, hostFrameHeight / 2);
    const auto scale = juce::jmin (1.0, (double) room.getWidth() / designWidth, (double) room.getHeight() / designHeight);
    // Whole multiples of 8 x 5 keep the proportions exact.
    const auto width = juce::jmax (minimumWidth, 8 * (int) std::floor (designWidth * scale / 8.0));
    return { width, width * 5 / 8 };
}

VelmoraEditor::VelmoraEditor (VelmoraProcessor& p)
    : juce::AudioProcessorEditor (p),
      processor (p)
{
    auto state = processor.parameters.state;

    setLookAndFeel (&theme);

    setWantsKeyboardFocus (true);
    addMouseListener (&controlPresses, true);
    // The paint fills every pixel, so whatever lies behind is never painted first.
    setOpaque (true);

    // A toggle that mirrors one state property.
    const auto addStateToggle = [this, &state] (juce::ToggleButton& toggle, const char* id, bool fallback, bool repaints)
    {
        addAndMakeVisible (toggle);
        toggle.setToggleState ((bool) state.getProperty (id, fallback), juce::dontSendNotification);
        toggle.onClick = [this, &toggle, id, repaints]
        {
            processor.parameters.state.setProperty (id, toggle.getToggleState(), nullptr);
            if (repaints)
                repaint();
        };
    };

    addStateToggle (topViewToggle, "topView", false, true);
    // Snap only shapes later drags, so nothing needs repainting.
    addStateToggle (snapToggle, "snapGrid", false, false);

    addAndMakeVisible (focusButton);
    focusButton.onClick = [this]
    {
        // A row read from a file may hold "nan": the view stays where it is.
        const auto source = instrumentScreenPosition (selectedRow);
        if (std::isfinite (source.x) && std::isfinite (source.y))
            viewPan += stageCentre - source;
        repaint();
    };

    for (auto* button : { &muteButton, &soloButton, &bypassButton })
    {
        addAndMakeVisible (*button);
        button->setClickingTogglesState (true);
    }
    muteButton.onClick = [this] { setSelectionParameter ("mute", muteButton.getToggleState() ? 1.0f : 0.0f); };
    soloButton.onClick = [this] { setSelectionParameter ("solo", soloButton.getToggleState() ? 1.0f : 0.0f); };
    bypassButton.onClick = [this] { setSelectionParameter ("bypass", bypassButton.getToggleState() ? 1.0f : 0.0f); };

    addAndMakeVisible (sourceList);
    sourceList.setModel (this);
    sourceList.setRowHeight (34);
    sourceList.setColour (juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);
    sourceList.setOutlineThickness (0);

    for (size_t i = 0; i < sliders.size(); ++i)
    {
        auto& slider = sliders[i];
        addAndMakeVisible (slider);
        slider.setSliderStyle (juce::Slider::LinearHorizontal);
        slider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 68, 24);
        slider.setNumDecimalPlacesToDisplay (2);
        slider.setColour (juce::Slider::thumbColourId, accentColour);
        slider.setColour (juce::Slider::rotarySliderFillColourId, accentColour);
        slider.setColour (juce::Slider::rotarySliderOutlineColourId, juce::Colour (0xff29353c));
        slider.setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);

        auto& caption = captions[i];
        addAndMakeVisible (caption);
        caption.setFont (juce::Font (10.0f));
        caption.setColour (juce::Label::textColourId, mutedColour);
        caption.setJustificationType (juce::Justification::centredLeft);
    }

    addAndMakeVisible (artworkBox);
    artworkBox.addItem ("Auto / track name", 1);
    for (int i = 0; i < kNumArtworks; ++i)
        artworkBox.addItem (kArtworkNames[(size_t) i], i + 2);
    artworkBox.onChange = [this]
    {
        artworkItemShown = artworkBox.getSelectedId();
        const int artwork = artworkItemShown - 2;
        auto row = stageTree.getChild (selectedRow);
        if (! row.isValid())
            return;

        row.setProperty ("artwork", artwork, nullptr);
        if (liveView)
            InstanceRegistry::get().setArtwork (row["id"].toString().toStdString(), artwork);
        repaint();
    };

    addAndMakeVisible (nameLabel);
    nameLabel.setFont (juce::Font (23.0f));
    nameLabel.setEditable (false, true, false);
    nameLabel.onTextChange = [this] { renameSelectedInstrument(); };

    addAndMakeVisible (assignButton);
    addAndMakeVisible (removeButton);
    assignButton.onClick = [this] { assignSelectedInstrument(); };
    removeButton.onClick = [this] { removeSelectedInstrument(); };

    addAndMakeVisible (addInstrumentBox);
    addInstrumentBox.setTextWhenNothingSelected ("+ Add layout instrument");
    addInstrumentBox.setTooltip ("Layout symbols only. Disable DAW tracks to add symbols. "
                                 "For real audio sources, insert Velmora on each DAW track.");
    for (int i = 0; i < 6; ++i)
        addInstrumentBox.addItem (addItemNames[i], i + 1);
    addInstrumentBox.onChange = [this] { addInstrumentFromBox(); };

    addAndMakeVisible (venueBox);
    for (int i = 0; i < 3; ++i)
        venueBox.addItem (venueNames[i], i + 1);
    venueBox.setTextWhenNothingSelected ("Algorithmic venue preset");
    venueBox.setSelectedId ((int) state.getProperty ("venuePreset", 1), juce::dontSendNotification);
    venueBox.onChange = [this] { applyVenuePreset (venueBox.getSelectedId()); };

    addStateToggle (fieldsToggle, "spatialFields", true, true);

    addAndMakeVisible (fitButton);
    fitButton.onClick = [this]
    {
        viewZoom = 1.0f;
        viewPan = {};
        viewYaw = -0.28f;
        viewElevation = 0.72f;
        auto root = processor.parameters.state;
        root.setProperty ("cameraYaw", (double) viewYaw, nullptr);
        root.setProperty ("cameraElevation", (double) viewElevation, nullptr);
        repaint();
    };

    addAndMakeVisible (gridToggle);
    gridToggle.setToggleState (true, juce::dontSendNotification);
    gridToggle.onClick = [this] { repaint(); };

    addAndMakeVisible (dawTracksToggle);
    dawTracksToggle.setTooltip ("DAW tracks: linked plugin instances. Off: editable orchestra layout "
                                "(symbols do not generate sound).");
    dawTracksToggle.onClick = [this]
    {
        // The registry slot is deliberately not consulted: an unlinked instance
        // may still look at its (empty) live scene.
        commitPendingEdits(); // to the row of the tree it was typed for
        liveView = dawTracksToggle.getToggleState();
        processor.parameters.state.setProperty ("liveView", liveView, nullptr);
        bindInspectorSection();
        if (liveView)
            rebuildLiveScene();
        else
            loadStageLayout();
        addInstrumentBox.setEnabled (! liveView);
    };

    addAndMakeVisible (sectionBox);
    for (int i = 0; i < 7; ++i)
        sectionBox.addItem (sectionNames[i], i + 1);
    sectionBox.setSelectedId (1, juce::dontSendNotification);
    sectionBox.onChange = [this]
    {
        const int id = sectionBox.getSelectedId();
        if (id < 1 || id > (int) sectionTable.size())
            return;

        section = id - 1;
        bindInspectorSection();
        if (liveView)
            rebuildLiveScene();
    };

    addAndMakeVisible (loadIrButton);
    loadIrButton.onClick = [this] { chooseImpulseResponse(); };
    showImpulseResponseState();
    addAndMakeVisible (saveTrackButton);
    addAndMakeVisible (loadTrackButton);
    addAndMakeVisible (colourButton);
    colourButton.onClick = [this] { cycleSelectedColour(); };
    saveTrackButton.onClick = [this] { saveTrackPreset(); };
    loadTrackButton.onClick = [this] { loadTrackPreset(); };

    addAndMakeVisible (statusLabel);
    statusLabel.setFont (juce::Font (10.0f));
    statusLabel.setColour (juce::Label::textColourId, mutedColour);
    statusLabel.setJustificationType (juce::Justification::centred);
    statusLabel.setText ("OUTPUT  /  " + processor.describeOutputFormat(), juce::dontSendNotification);

    // Still in layout mode here: the layout restores camera, toggles, venue and selection.
    loadStageLayout();
    liveView = (bool) processor.parameters.state.getProperty ("liveView", true) && processor.getRegistrySlot() >= 0;
    dawTracksToggle.setToggleState (liveView, juce::dontSendNotification);
    bindInspectorSection();
    if (liveView)
    {
        rebuildLiveScene();
        // An editor opened from a track starts on that track's own row.
        if (const int own = findAssignedIndex(); own >= 0)
            sourceList.selectRow (own);
    }
    addInstrumentBox.setEnabled (! liveView);

    // Only now that every control exists: resized() scales the children it
    // finds, and a size set earlier would leave the later ones at design size.
    setResizable (true, true);
    setResizeLimits (minimumWidth, minimumHeight, maximumWidth, maximumHeight);
    getConstrainer()->setFixedAspectRatio (1.6);

    // The host places the editor later; the display under the mouse is where
    // the user asked for it.
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    const auto* display = displays.getDisplayForPoint (juce::Desktop::getMousePosition());
    if (display == nullptr)
        display = displays.getPrimaryDisplay();
    const auto size = display != nullptr ? openingSize (display->userArea) : juce::Rectangle<int> (designWidth, designHeight);
    setSize (size.getWidth(), size.getHeight());

    startTimerHz (30);
}

VelmoraEditor::~VelmoraEditor()
{
    // First, while every member is alive: on some systems the chooser's
    // destructor runs the message loop, where a timer tick could otherwise
    // reach members already destroyed.
    stopTimer();
    fileChooser.reset();
    dismissReplaceQuestion();

    removeMouseListener (&controlPresses);
    setLookAndFeel (nullptr);
    releaseHeldGestures();
    sourceList.setModel (nullptr);
}

void VelmoraEditor::resized()
{
    uiScale = juce::jmin ((float) getHeight() / (float) designHeight, (float) getWidth() / (float) designWidth);

    venueBox.setBounds (247, 12, 310, 28);
    saveTrackButton.setBounds (732, 12, 100, 28);
    loadTrackButton.setBounds (838, 12, 100, 28);
    loadIrButton.setBounds (944, 12, 88, 28);
    dawTracksToggle.setBounds (16, 91, 180, 26);
    gridToggle.setBounds (242, 87, 94, 26);
    snapToggle.setBounds (340, 87, 66, 26);
    topViewToggle.setBounds (415, 87, 96, 26);
    fieldsToggle.setBounds (518, 87, 82, 26);
    fitButton.setBounds (937, 88, 58, 26);
    focusButton.setBounds (1002, 88, 108, 26);
    sourceList.setBounds (8, 130, 208, 635);
    addInstrumentBox.setBounds (14, 782, 196, 30);
    nameLabel.setBounds (1192, 137, 228, 40);
    artworkBox.setBounds (1140, 190, 280, 26);
    muteButton.setBounds (1140, 229, 42, 26);
    soloButton.setBounds (1188, 229, 42, 26);
    bypassButton.setBounds (1236, 229, 78, 26);
    assignButton.setBounds (1140, 267, 280, 28);
    sectionBox.setBounds (1140, 340, 280, 28);
    for (int i = 0; i < 6; ++i)
    {
        captions[(size_t) i].setBounds (1140, 389 + 57 * i, 280, 18);
        sliders[(size_t) i].setBounds (1140, 407 + 57 * i, 280, 28);
    }
    colourButton.setBounds (1140, 782, 132, 30);
    removeButton.setBounds (1280, 782, 140, 30);
    statusLabel.setBounds (240, 822, 865, 20);

    // The face scales as one picture; the resizer corner and the tooltips stay in window pixels.
    const auto scale = juce::AffineTransform::scale (uiScale);
    for (auto* child : getChildren())
        if (child != resizableCorner.get() && child != &tooltipWindow)
            child->setTransform (scale);
}

int VelmoraEditor::getNumRows()
{
    return stageTree.getNumChildren();
}

void VelmoraEditor::beginPositionGesture()
{
    processor.beginParameterGesture (param::x);
    processor.beginParameterGesture (param::depth);
}

void VelmoraEditor::dismissReplaceQuestion()
{
    // Answered "Cancel" and gone at once: a host may stop running the framework's
    // messages as soon as its last editor has closed, and a question left to
    // delete itself on a later message would stay on screen, deaf to clicks.
    if (auto* question = replaceQuestion.getComponent())
    {
        question->exitModalState (0);
        delete question;
    }
    replaceQuestion = nullptr;
}

void VelmoraEditor::endPositionGesture()
{
    processor.endParameterGesture (param::x);
    processor.endParameterGesture (param::depth);
}

void VelmoraEditor::setOwnPosition (float x, float depth)
{
    // A non-finite position would poison the host's automation and the renderer.
    if (! std::isfinite (x) || ! std::isfinite (depth))
        return;

    if (auto* parameter = processor.parameters.getParameter ("x"))
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (x));
    if (auto* parameter = processor.parameters.getParameter ("depth"))
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (depth));
}

VelmoraEditor* VelmoraEditor::editorFromSafePointer (const juce::Component::SafePointer<juce::Component>& pointer)
{
    return dynamic_cast<VelmoraEditor*> (pointer.getComponent());
}

} // namespace velmora
