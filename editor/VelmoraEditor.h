#pragma once

#include "editor/stageview/SceneTypes.h"
#include "editor/stageview/SoftwareRenderer.h"
#include "editor/stageview/StageCamera.h"
#include "editor/stageview/StageItem.h"
#include "editor/theme/VelmoraTheme.h"
#include "engine/VelmoraProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace velmora
{

// A stage position: "x" -1..1 across, "depth" 0 front .. 1 back.
struct StagePoint
{
    float x = 0.0f;
    float depth = 0.0f;
};

// One row moved by a source drag, with its position at the press.
struct DragEntry
{
    int row = 0;
    float startX = 0.0f;
    float startDepth = 0.0f;
};

// The window through which the user sees and edits an instance and, with
// "DAW tracks" on, every instance of its scene group. Everything is laid out
// in a 1440 x 900 design space scaled as one picture.
class VelmoraEditor : public juce::AudioProcessorEditor,
                      public juce::Timer,
                      public juce::ListBoxModel
{
public:
    explicit VelmoraEditor (VelmoraProcessor& processor);
    ~VelmoraEditor() override;

    // Mouse and keys on the editor's own surface (stage interaction).
    void mouseMove (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;

    void timerCallback() override;

    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool rowIsSelected) override;
    void selectedRowsChanged (int lastRowSelected) override;

    // This instance's own "x"/"depth", in every mode.
    void beginPositionGesture();
    void endPositionGesture();
    void setOwnPosition (float x, float depth);

    // File-chooser completions hold a safe pointer; null once the editor is gone.
    // The size the editor opens at on a display whose work area is given: the
    // design size where it fits, else the largest of the same proportions that
    // does, never below the smallest the editor allows.
    static juce::Rectangle<int> openingSize (juce::Rectangle<int> workArea);

    // Where a file chooser of each kind starts: the folder last chosen for that
    // kind in this process, else the user's documents, with the file name suggested.
    enum class FileKind { preset, response };
    static juce::File chooserStart (FileKind kind, const juce::String& suggestedName = {});

    static VelmoraEditor* editorFromSafePointer (const juce::Component::SafePointer<juce::Component>& pointer);

    //==============================================================================
    // Inspector
    void bindInspectorSection();
    void refreshInspector();
    float readSelectionValue (const juce::String& id) const;
    void setSelectionParameterByIndex (int index, float value);
    void setSelectionParameter (const juce::String& id, float value);
    static int parameterIndexOf (const juce::String& id);

    // Drags hold one host gesture per parameter and instance from press to
    // release: on the instances a change of the selection's parameter reaches
    // (as setSelectionParameterByIndex), or on a live row's instance and, with
    // propagate, the rest of its scene group.
    void holdSelectionGesture (int index);
    void holdRowGesture (int row, int index, bool propagate);
    void releaseHeldGestures();
    void holdOwnGesture (int index);
    void openPendingDragGestures();
    // Whether a "DAW tracks" inspector change of parameter p reaches the whole scene group.
    bool inspectorPropagates (int p) const;
    static juce::String formatInspectorValue (int parameterIndex, double step, double value);
    static double parseInspectorValue (int parameterIndex, const juce::String& text);
    void onInspectorSliderChanged (int slider);

    //==============================================================================
    // Stage layout model
    void loadStageLayout();
    void addInstrument (const juce::String& name, float x, float depth, int family);
    int findAssignedIndex() const;
    static juce::Colour instrumentColour (const juce::ValueTree& row);
    void setInstrumentPosition (int row, float x, float depth);
    void assignSelectedInstrument();
    void removeSelectedInstrument();
    void renameSelectedInstrument();
    void cycleSelectedColour();
    void applyVenuePreset (int id);
    void applyVenueParameter (const juce::String& id, float value);
    void addInstrumentFromBox();

    //==============================================================================
    // Live scene
    void rebuildLiveScene();

    //==============================================================================
    // Track presets and file choosers
    void saveTrackPreset();
    void loadTrackPreset();
    void chooseImpulseResponse();
    // Every format the impulse-response loader reads.
    static constexpr const char* impulseResponsePatterns = "*.wav;*.aif;*.aiff;*.flac;*.ogg";
    // Completions take the chosen file (empty when cancelled), so they run without a dialog.
    static void writeTrackPreset (const juce::Component::SafePointer<juce::Component>& editor, const juce::File& result);
    // Where a preset saved under the chosen name goes: the name with the
    // preset extension in place of a file type's ("mytrack.txt" -> "mytrack.velmora")
    // or after it ("Vln. I" -> "Vln. I.velmora"): text after a dot is part of
    // the name unless it is an extension a user types out of habit.
    static juce::File presetFileFor (const juce::File& chosen);
    // The file name a save suggests for a row: its whole name with the preset
    // extension ("Vln. I.velmora"), each character no file name can hold ("/",
    // ":" ...) as "-"; empty for a row without a name.
    static juce::String presetFileNameFor (const juce::String& rowName);
    static void readTrackPreset (const juce::Component::SafePointer<juce::Component>& editor, const juce::File& result);
    static void applyChosenImpulseResponse (const juce::Component::SafePointer<juce::Component>& editor, const juce::File& result);
    // "IR loaded" while the instance has a response loaded, else "Load IR".
    void showImpulseResponseState();

    //==============================================================================
    // Stage camera bound to this editor's state
    StageCamera buildStageCamera() const;
    StagePoint screenToStage (juce::Point<float> designPoint, float planeHeight) const;
    juce::Point<float> instrumentScreenPosition (int row) const;
    juce::Point<float> microphoneScreenPosition() const;
    float displayHeight (int row) const;

    //==============================================================================
    // Stage drawing
    void drawStage (juce::Graphics&);

    // What the stage shows: the items (the visible rows, then the microphone),
    // the camera and the scene key that decides whether to render again.
    struct StageScene
    {
        StageCamera camera;
        std::vector<StageItem> items;
        std::vector<int> itemRows; // the stage-tree row of every item but the microphone
        std::vector<float> key;
        int venue = 0;
        bool showGrid = false;
        float roomSize = 1.0f;
    };
    StageScene describeStage() const;
    bool stageGestureActive() const;
    float stageQuality() const;

    //==============================================================================
    // Repainting what changed
    // A part of the face that can change without a callback of this editor
    // repainting it: where it lies in design pixels and what it shows.
    struct FacePart
    {
        juce::Rectangle<float> area;
        juce::String content;
    };
    struct FaceTexts;
    FaceTexts describeFaceTexts() const;
    std::vector<FacePart> describeFace();
    void describeStageParts (std::vector<FacePart>& parts);
    void repaintChangedParts();
    void repaintDesignArea (juce::Rectangle<float> area);

    //==============================================================================
    // Members, in construction order.
    VelmoraProcessor& processor;
    VelmoraTheme theme; // before every control, so that it outlives them

    juce::ValueTree stageTree;
    juce::ListBox sourceList;
    juce::ComboBox addInstrumentBox, venueBox, sectionBox, artworkBox;
    juce::Label statusLabel;
    juce::ToggleButton dawTracksToggle { "DAW tracks" }, gridToggle { "1 m grid" }, fieldsToggle { "Fields" };
    juce::TextButton fitButton { "Fit" }, focusButton { "Focus source" };
    juce::ToggleButton topViewToggle { "Top view" }, snapToggle { "Snap" };
    juce::TextButton muteButton { "M" }, soloButton { "S" }, bypassButton { "Bypass" };

    float uiScale = 1.0f;
    float viewYaw = -0.28f;
    float viewElevation = 0.72f;
    bool orbiting = false;
    juce::Point<float> orbitStartMouse;
    float orbitStartYaw = 0.0f;
    float orbitStartElevation = 0.0f;
    SceneBuffer sceneBuffer;
    // The venue as last drawn at full and at drag quality: while only sources
    // move, renders start from it.
    std::array<VenueLayer, 2> venueLayers;
    juce::Image stageImage;
    std::vector<float> sceneKey;
    float viewZoom = 1.0f;
    juce::Point<float> viewPan;
    juce::Point<float> panGrab;
    bool panning = false;
    bool groupDrag = false;
    bool dragGesturesPending = false; // a press that may start a drag, not yet moved
    bool draggingMicrophone = false;
    std::vector<DragEntry> dragEntries;
    juce::Point<float> dragStartScreen;

    juce::TextButton saveTrackButton { "Save track" }, loadTrackButton { "Load track" },
                     loadIrButton { "Load IR" }, colourButton { "Colour" };
    std::unique_ptr<juce::FileChooser> fileChooser;
    // "Replace it?", open while its answer is awaited. It is answered as
    // "Cancel" when the editor closes or can no longer be seen.
    juce::Component::SafePointer<juce::AlertWindow> replaceQuestion;
    void dismissReplaceQuestion();

    bool liveView = false;
    int section = 0;
    std::array<int, 6> sliderParams { 7, 3, 2, 4, 5, 6 };
    static constexpr std::array<std::array<int, 6>, 7> sectionTable { {
        { 7, 3, 2, 4, 5, 6 },        // "Mix controls"
        { 0, 1, 8, 9, 10, 11 },      // "Position / rotation"
        { 12, 13, 14, 15, 16, 17 },  // "Direct sound"
        { 23, 24, 25, 31, 26, 27 },  // "Microphone"
        { 18, 19, 20, 21, 22, 32 },  // "Channel / scene group"
        { 28, 29, 30, 4, 5, 33 },    // "Room / wet EQ"
        { 34, 35, 36, 37, 7, 3 },    // "Spatial output"
    } };

    juce::TextButton assignButton { "Assign this track" }, removeButton { "Remove" };
    juce::Label nameLabel;
    std::array<juce::Slider, 6> sliders;
    std::array<juce::Label, 6> captions;
    // After the sliders, so that each attachment goes before its slider.
    std::array<std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>, 6> attachments;

    juce::Rectangle<float> stageRect { 230.0f, 126.0f, 884.0f, 686.0f };
    int selectedRow = 0;
    bool draggingSources = false;
    juce::Point<float> dragGrabOffset;

    // A press on the stage gives the stage the keys until a press on another
    // control (or Tab) moves them. In a host's window the window's own focus
    // event may come after the press and hand the keys back to the control
    // that had them before (a list or box that takes the arrow keys); the
    // next tick gives them back to the stage.
    bool stageHasKeys = false;

    const juce::Colour accentColour { 0xffc98957 };
    const juce::Colour tealColour { 0xff204e4e };
    const juce::Colour mutedColour { 0xff637e73 };

    // Shows the controls' tooltips. It places itself in window pixels, so it
    // stays out of the face's scale transform, like the resizer corner.
    juce::TooltipWindow tooltipWindow { this };

    // Milliseconds; tests step it through the still period instead of sleeping.
    std::function<double()> clock { [] { return juce::Time::getMillisecondCounterHiRes(); } };
    // While the timer rebuilds the live scene, the inspector refresh leaves
    // the repaint to the timer, which repaints only the parts that changed.
    bool repaintingChangedPartsOnly = false;

private:
    // The field open for typing (the source name or a slider's value box), or null.
    juce::TextEditor* openTextField();

    // Presses anywhere in the editor; one on a control takes the keys from the stage.
    struct ControlPresses : juce::MouseListener
    {
        explicit ControlPresses (VelmoraEditor& e) : editor (e) {}
        void mouseDown (const juce::MouseEvent& e) override
        {
            if (e.eventComponent != &editor)
                editor.stageHasKeys = false;
        }
        VelmoraEditor& editor;
    };
    ControlPresses controlPresses { *this };

    // Gives an open field the keyboard focus again, keeping what was selected in
    // it; false when the focus cannot be had.
    bool refocusTextField (juce::TextEditor& field);

    // One host gesture around one change of this instance's own parameter.
    void setOwnParameterAsGesture (const juce::String& id, float value);

    // The framework commits a text edit on focus loss through a posted message,
    // after a click has already changed the selection: a pending edit is
    // committed while its row is still the selected one.
    void commitPendingEdits();

    // A gesture held open by a drag: on the instance with this id through the
    // registry, or on this processor when the id is empty.
    struct HeldGesture
    {
        std::string instanceId;
        int index = 0;
    };
    std::vector<HeldGesture> heldGestures;

    // The artwork item the inspector last showed or the user last applied. The
    // combo box reports a choice asynchronously; while the box shows another
    // item, that choice is still on its way and a refresh leaves it alone.
    int artworkItemShown = 0;

    // The stage picture resampled to the window's pixels: the high-quality
    // resampling costs as much as the rest of a paint, so it is redone only
    // for a new picture or a new window scale, not on every 30 Hz repaint.
    juce::Image stageImageOnWindow;

    // The face as the timer last asked for it to be painted.
    std::vector<FacePart> requestedFace;

    // Scene changes from outside this editor (host automation, another
    // editor's drag): the last scene a tick saw, when a change last arrived,
    // and whether it followed another within the still period.
    void followStageChanges (const std::vector<float>& key);
    std::vector<float> seenStageKey;
    double stageChangedAt = -1.0e9;
    bool stageStreaming = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VelmoraEditor)
};

} // namespace velmora
