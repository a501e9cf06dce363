/*
 * Tests the editor's inspector: the six sliders and captions each section binds, how values are
 * shown and parsed, which controls are enabled by output format, mode and selected row, and where
 * slider and button edits land. In layout mode sliders are bound to this instance through
 * attachments; in DAW-tracks mode there are no attachments and edits go to the instance selected
 * in the source list, reaching its scene group for scene-wide controls, and for some others only
 * while this instance's group link is on. The last cases follow a pending text edit across a
 * selection change and count host gestures for a slider drag.
 */
#include "EditorFixture.h"
#include "registry/InstanceRegistry.h"

#include <gtest/gtest.h>

#include <limits>

using namespace velmora;
using namespace velmora::test;

namespace
{
void showSection (VelmoraEditor& editor, int section)
{
    // The combo box's item IDs are the section plus one, so section 0 is item 1; the synchronous
    // notification makes the editor rebind its sliders before this returns.
    editor.sectionBox.setSelectedId (section + 1, juce::sendNotificationSync);
}
} // namespace

TEST (Inspector, SectionsBindTheirSlidersAndCaptions)
{
    // params are the parameter-table indices bound to sliders 0 to 5 in order; first and last are
    // the first and sixth captions, each the parameter's name in upper case.
    struct Case { int section; std::array<int, 6> params; const char* first; const char* last; };
    const Case cases[] = {
        { 0, { 7, 3, 2, 4, 5, 6 }, "CHANNEL DB", "ROOM SCALE" },
        { 1, { 0, 1, 8, 9, 10, 11 }, "STAGE X", "SOURCE ROLL DEG" },
        { 2, { 12, 13, 14, 15, 16, 17 }, "RADIATION PROFILE", "INVERT WET POLARITY" },
        { 3, { 23, 24, 25, 31, 26, 27 }, "MICROPHONE X M", "ROOM BALANCE OFFSET" },
        { 4, { 18, 19, 20, 21, 22, 32 }, "MUTE", "LINK ROOM CONTROLS" },
        { 5, { 28, 29, 30, 4, 5, 33 }, "MIX MODE", "USE IMPORTED IR" },
        { 6, { 34, 35, 36, 37, 7, 3 }, "HOA STEREO DECODE", "ROOM BALANCE" },
    };

    // The bindings are the same in both modes; only layout mode gives each slider an attachment.
    for (const auto mode : { EditorMode::layout, EditorMode::dawTracks })
    {
        EditorFixture f (mode);
        auto& e = f.editor();
        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.first);
            showSection (e, c.section);
            EXPECT_EQ (e.section, c.section);
            for (size_t k = 0; k < 6; ++k)
            {
                const auto& spec = ParameterTable[(size_t) c.params[k]];
                EXPECT_EQ (e.sliderParams[k], c.params[k]);
                EXPECT_EQ (e.captions[k].getText(), juce::String (spec.name).toUpperCase());
                EXPECT_DOUBLE_EQ (e.sliders[k].getMinimum(), spec.minimum);
                EXPECT_DOUBLE_EQ (e.sliders[k].getMaximum(), spec.maximum);
                EXPECT_DOUBLE_EQ (e.sliders[k].getInterval(), spec.step);
                EXPECT_EQ (e.attachments[k] != nullptr, mode == EditorMode::layout);
            }
            EXPECT_EQ (e.captions[0].getText(), c.first);
            EXPECT_EQ (e.captions[5].getText(), c.last);
        }
    }
}

TEST (Inspector, SlidersShowValueTexts)
{
    struct Case { int section; int slider; double value; const char* text; };
    // Choice parameters show the name of the nearest whole value: 1.49 rounds to 1 ("Soft") and
    // 2.5 to 3 ("Focused"). Switches show "On" only above 0.5. Continuous values show two
    // decimals; the stepped slider shows whole numbers.
    const Case cases[] = {
        { 2, 0, 0.0, "Omni" },   { 2, 0, 4.0, "Generic" }, { 2, 0, 0.6, "Soft" },
        { 2, 0, 2.5, "Focused" }, { 2, 0, 1.49, "Soft" },
        { 5, 0, 0.0, "Classical" }, { 5, 0, 1.5, "Pop" }, { 5, 0, 2.0, "Pop" },
        { 4, 4, 16.0, "16" },    { 4, 4, 1.0, "1" },
        { 4, 0, 0.5, "Off" },    { 4, 0, 0.51, "On" },     { 2, 1, 1.0, "On" }, { 5, 5, 0.0, "Off" },
        { 1, 0, -0.65, "-0.65" }, { 0, 3, 2.2, "2.20" },   { 0, 0, 0.0, "0.00" }, { 3, 4, 250.0, "250.00" },
    };

    EditorFixture f;
    auto& e = f.editor();
    for (const auto& c : cases)
    {
        showSection (e, c.section);
        EXPECT_EQ (e.sliders[(size_t) c.slider].getTextFromValue (c.value), c.text)
            << e.captions[(size_t) c.slider].getText() << " at " << c.value;
    }

    // Out of the list's range the nearest name still shows.
    EXPECT_EQ (VelmoraEditor::formatInspectorValue (param::profile, 1.0, -3.0), "Omni");
    // Values outside the list clamp to its ends: -3 gives the first profile, 9 the last, and mode
    // 7 the last mode.
    EXPECT_EQ (VelmoraEditor::formatInspectorValue (param::profile, 1.0, 9.0), "Generic");
    EXPECT_EQ (VelmoraEditor::formatInspectorValue (param::mode, 1.0, 7.0), "Pop");
}

TEST (Inspector, SliderTextBoxesParseTypedTexts)
{
    struct Case { int section; int slider; const char* text; double value; };
    // Names are matched regardless of case; numbers may carry a unit or leading spaces, and a word
    // with no number in it gives 0.
    const Case cases[] = {
        { 2, 0, "focused", 3.0 }, { 2, 0, "GENERIC", 4.0 }, { 2, 0, "oN", 1.0 }, // "On" falls through to the switch words
        { 2, 0, "2", 2.0 },
        { 5, 0, "pop", 2.0 },     { 5, 0, "Scoring", 1.0 },
        { 4, 0, "on", 1.0 },      { 4, 0, "OFF", 0.0 },
        { 0, 3, "3.7 s", 3.7 },   { 0, 3, "  2.5", 2.5 }, { 0, 3, "seconds", 0.0 }, { 1, 0, "-0.4", -0.4 },
    };

    EditorFixture f;
    auto& e = f.editor();
    for (const auto& c : cases)
    {
        showSection (e, c.section);
        EXPECT_DOUBLE_EQ (e.sliders[(size_t) c.slider].getValueFromText (c.text), c.value) << c.text;
    }
}

TEST (Inspector, TypedWordsThatAreNoNumberGiveZero)
{
    // The framework's number reader would take these as not-a-number or infinity.
    EditorFixture f (EditorMode::layout);
    auto& e = f.editor();
    showSection (e, 0);
    for (const auto* text : { "nan", "NaN dB", "inf", "-inf", "Infinity" })
    {
        // Both a continuous and a stepped parameter are checked.
        EXPECT_DOUBLE_EQ (VelmoraEditor::parseInspectorValue (param::gain, text), 0.0) << text;
        EXPECT_DOUBLE_EQ (VelmoraEditor::parseInspectorValue (param::group, text), 0.0) << text;
    }

    // Typed into the text box, "nan" reaches the parameter as 0, never as not-a-number.
    f.setParameter ("gain", -6.0f);
    auto& slider = e.sliders[0];
    slider.setValue (slider.getValueFromText ("nan"), juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (f.parameter ("gain"), 0.0f);
}

TEST (Inspector, TypingIntoALayoutSliderSetsTheParameter)
{
    EditorFixture f (EditorMode::layout);
    auto& e = f.editor();
    showSection (e, 2);
    auto& slider = e.sliders[0];

    // The typed name becomes the profile's index, 3, and shows again as the name.
    slider.setValue (slider.getValueFromText ("focused"), juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (f.parameter ("profile"), 3.0f);
    EXPECT_EQ (slider.getTextFromValue (slider.getValue()), "Focused");

    // And the other way: automation moves the slider.
    f.setParameter ("profile", 1.0f);
    // The attachment carries the parameter change back to the slider.
    EXPECT_DOUBLE_EQ (slider.getValue(), 1.0);
}

TEST (Inspector, SlidersAreEnabledByOutputFormat)
{
    // hoaStereo, maxRE and lfeGain say whether sliders 0, 1 and 2 of section 6 are enabled; a null
    // format checks only the status line, not the exact description.
    struct Case { juce::AudioChannelSet output; const char* format; bool hoaStereo, maxRE, lfeGain; };
    const Case cases[] = {
        { juce::AudioChannelSet::stereo(), "Stereo / classic", true, true, false },
        { juce::AudioChannelSet::ambisonic (3), "AmbiX / ACN-SN3D / 16 ch", false, false, false },
        { juce::AudioChannelSet::create5point1(), nullptr, false, true, true },
        { juce::AudioChannelSet::create7point1point4(), nullptr, false, true, true },
    };

    EditorFixture f (EditorMode::layout);
    auto& e = f.editor();
    showSection (e, 6);
    for (const auto& c : cases)
    {
        setOutput (f.proc(), c.output);
        // The inspector is refreshed by hand after the output changes.
        e.refreshInspector();
        const auto format = f.proc().describeOutputFormat();
        SCOPED_TRACE (format);
        if (c.format != nullptr)
            EXPECT_EQ (format, c.format);
        EXPECT_EQ (e.statusLabel.getText(), "OUTPUT  /  " + format);
        EXPECT_EQ (e.sliders[0].isEnabled(), c.hoaStereo);
        EXPECT_EQ (e.sliders[1].isEnabled(), c.maxRE);
        EXPECT_EQ (e.sliders[2].isEnabled(), c.lfeGain);
        for (size_t k = 3; k < 6; ++k)
            EXPECT_TRUE (e.sliders[k].isEnabled()); // fieldYaw, gain, wet
    }
}

// In DAW mode the status line and enabled sliders follow the selected instance's output format,
// not this one's.
TEST (Inspector, DawModeEnablesSlidersByTheSelectedInstancesFormat)
{
    VelmoraProcessor ambisonic;
    setOutput (ambisonic, juce::AudioChannelSet::ambisonic (3));
    EditorFixture f (EditorMode::dawTracks);
    auto& e = f.editor();
    showSection (e, 6);

    e.sourceList.selectRow (rowOf (e, ambisonic));
    EXPECT_EQ (e.statusLabel.getText(), "OUTPUT  /  AmbiX / ACN-SN3D / 16 ch");
    EXPECT_FALSE (e.sliders[0].isEnabled());
    EXPECT_FALSE (e.sliders[1].isEnabled());

    e.sourceList.selectRow (rowOf (e, f.proc()));
    EXPECT_EQ (e.statusLabel.getText(), "OUTPUT  /  Stereo / classic");
    EXPECT_TRUE (e.sliders[0].isEnabled());
    EXPECT_TRUE (e.sliders[1].isEnabled());
}

TEST (Inspector, LayoutModeWithAnotherSymbolSelected)
{
    EditorFixture f (EditorMode::layout);
    auto& e = f.editor();
    // Row 4 is not the symbol this instance is assigned to (index 0), so mute, solo and bypass are
    // disabled while the track buttons stay on.
    f.selectRow (4);
    ASSERT_EQ (e.findAssignedIndex(), 0);

    EXPECT_FALSE (e.muteButton.isEnabled());
    EXPECT_FALSE (e.soloButton.isEnabled());
    EXPECT_FALSE (e.bypassButton.isEnabled());
    EXPECT_TRUE (e.saveTrackButton.isEnabled());
    EXPECT_TRUE (e.loadTrackButton.isEnabled());
    EXPECT_TRUE (e.loadIrButton.isEnabled());
    EXPECT_EQ (e.assignButton.getButtonText(), "Assign this track");
    EXPECT_TRUE (e.assignButton.isEnabled());
    EXPECT_TRUE (e.removeButton.isEnabled());
    EXPECT_EQ (e.nameLabel.getText(), "Double basses");

    // The sliders still drive this instance.
    e.sliders[0].setValue (-6.0, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (f.parameter ("gain"), -6.0f);

    // "M" refuses to act for a symbol that makes no sound.
    e.muteButton.setToggleState (true, juce::dontSendNotification);
    // onClick is called directly, so the refusal is checked even though the button is disabled.
    e.muteButton.onClick();
    EXPECT_FLOAT_EQ (f.parameter ("mute"), 0.0f);
    // The direct path refuses too.
    e.setSelectionParameter ("solo", 1.0f);
    EXPECT_FLOAT_EQ (f.parameter ("solo"), 0.0f);
}

TEST (Inspector, LayoutModeWithTheAssignedSymbolSelected)
{
    EditorFixture f (EditorMode::layout);
    auto& e = f.editor();
    // The log records host events for this instance from here on.
    HostEventLog log (f.proc());
    ASSERT_EQ (e.selectedRow, 0);

    EXPECT_EQ (e.assignButton.getButtonText(), "Assigned to this track");
    EXPECT_FALSE (e.assignButton.isEnabled());
    EXPECT_TRUE (e.muteButton.isEnabled());

    const std::pair<juce::TextButton*, const char*> buttons[] = {
        { &e.muteButton, "mute" }, { &e.soloButton, "solo" }, { &e.bypassButton, "bypass" }
    };
    for (const auto& [button, id] : buttons)
    {
        // The toggle state is set first, as a real click would, because onClick reads it.
        button->setToggleState (true, juce::dontSendNotification); // what the click did
        button->onClick();
        EXPECT_FLOAT_EQ (f.parameter (id), 1.0f) << id;
        button->setToggleState (false, juce::dontSendNotification);
        button->onClick();
        EXPECT_FLOAT_EQ (f.parameter (id), 0.0f) << id;
    }
    // The mute edit is bracketed by a begin at index 0 and an end at index 2.
    EXPECT_EQ (log.events.front(), "begin mute");
    EXPECT_EQ (log.events[2], "end mute");
}

TEST (Inspector, LayoutWithOneSymbolCannotRemoveIt)
{
    VelmoraProcessor p;
    auto layout = juce::ValueTree ("StageLayout");
    layout.appendChild (juce::ValueTree ("Instrument").setProperty ("id", "a", nullptr).setProperty ("name", "Solo", nullptr), nullptr);
    // A layout with a single instrument, attached to the processor's state before the editor
    // opens.
    p.parameters.state.appendChild (layout, nullptr);
    p.parameters.state.setProperty ("liveView", false, nullptr);

    std::unique_ptr<juce::AudioProcessorEditor> opened (p.createEditorIfNeeded());
    auto& e = dynamic_cast<VelmoraEditor&> (*opened);
    EXPECT_FALSE (e.removeButton.isEnabled());
    EXPECT_EQ (e.nameLabel.getText(), "Solo");
    // Tells the processor its editor is going before the unique_ptr deletes it.
    p.editorBeingDeleted (opened.get());
}

TEST (Inspector, ArtworkSelectorShowsTheRowsArtwork)
{
    struct Case { juce::var artwork; int itemId; };
    // The item ID is the artwork index plus 2, so 0 gives 2 and 15 gives 17. An absent artwork or
    // -1 gives item 1; out-of-range values give 0, which selects nothing; a numeric string counts
    // as its number. The values near the int limit, where adding 2 would overflow, also give 0.
    const Case cases[] = { { {}, 1 }, { -1, 1 }, { 0, 2 }, { 15, 17 }, { 40, 0 }, { -5, 0 }, { "3", 5 },
                           { "2147483647", 0 }, { std::numeric_limits<int>::max() - 1, 0 } }; // as a file may hold them

    EditorFixture f (EditorMode::layout);
    auto& e = f.editor();
    f.selectRow (2);
    for (const auto& c : cases)
    {
        // The row is fetched again each case and the property set or removed before refreshing.
        auto row = f.layout().getChild (2);
        if (c.artwork.isVoid())
            row.removeProperty ("artwork", nullptr);
        else
            row.setProperty ("artwork", c.artwork, nullptr);
        e.refreshInspector();
        EXPECT_EQ (e.artworkBox.getSelectedId(), c.itemId) << c.artwork.toString();
    }
}

TEST (Inspector, MissingSelectedRowShowsDefaults)
{
    EditorFixture f (EditorMode::layout);
    auto& e = f.editor();
    f.setParameter ("solo", 1.0f);
    // Row 30 lies past the layout, so the inspector falls back to defaults, while solo still
    // follows the parameter.
    e.selectedRow = 30;
    e.refreshInspector();

    EXPECT_EQ (e.nameLabel.getText(), "Instrument");
    EXPECT_EQ (e.artworkBox.getSelectedId(), 1);
    EXPECT_FALSE (e.assignButton.isEnabled());
    EXPECT_TRUE (e.soloButton.getToggleState());
}

TEST (Inspector, DawModeOwnRowAndRemoteRow)
{
    VelmoraProcessor remote;
    EditorFixture f (EditorMode::dawTracks);
    auto& e = f.editor();

    // This instance's own row: track buttons enabled, remove and assign disabled.
    e.sourceList.selectRow (rowOf (e, f.proc()));
    EXPECT_EQ (e.assignButton.getButtonText(), "This DAW track");
    EXPECT_FALSE (e.assignButton.isEnabled());
    EXPECT_TRUE (e.saveTrackButton.isEnabled());
    EXPECT_TRUE (e.loadTrackButton.isEnabled());
    EXPECT_TRUE (e.loadIrButton.isEnabled());
    EXPECT_FALSE (e.removeButton.isEnabled());

    // A remote row: its track buttons are disabled, while mute, solo and bypass still act on it.
    e.sourceList.selectRow (rowOf (e, remote));
    EXPECT_EQ (e.assignButton.getButtonText(), "Remote DAW track");
    EXPECT_FALSE (e.assignButton.isEnabled());
    EXPECT_FALSE (e.saveTrackButton.isEnabled());
    EXPECT_FALSE (e.loadTrackButton.isEnabled());
    EXPECT_FALSE (e.loadIrButton.isEnabled());
    EXPECT_TRUE (e.muteButton.isEnabled());
    EXPECT_TRUE (e.soloButton.isEnabled());
    EXPECT_TRUE (e.bypassButton.isEnabled());

    // "M" and "S" act on the remote instance alone.
    e.muteButton.setToggleState (true, juce::dontSendNotification);
    e.muteButton.onClick();
    // The click writes to the remote instance; this instance's mute is left at 0.
    EXPECT_FLOAT_EQ (remote.getRawParameter (param::mute), 1.0f);
    EXPECT_FLOAT_EQ (f.parameter ("mute"), 0.0f);

    // The button shows the remote row's value after the next rebuild.
    e.rebuildLiveScene();
    EXPECT_TRUE (e.muteButton.getToggleState());
    remote.setParameterByIndex (param::mute, 0.0f);
    e.rebuildLiveScene();
    EXPECT_FALSE (e.muteButton.getToggleState());
}

TEST (Inspector, DawModeSliderChangesReachTheSceneGroupOnlyForSceneWideControls)
{
    // Group 1: this instance, a and b. Group 2: c.
    VelmoraProcessor a, b, c;
    c.setParameterByIndex (param::group, 2.0f);
    EditorFixture f (EditorMode::dawTracks);
    auto& e = f.editor();
    ASSERT_EQ (e.getNumRows(), 3);

    struct Case { int section; int slider; int index; float value; bool ownGroupLink; bool reachesGroup; };
    // ownGroupLink sets this instance's groupLink before the edit. Microphone controls, globalWet
    // and mode reach the group regardless; predelay and gain never do; decay reaches it only while
    // linked (5 does not, 6 does), and size and damping are checked linked.
    const Case cases[] = {
        { 3, 0, param::micX, 4.0f, false, true },
        { 3, 2, param::micZ, 3.0f, false, true },
        { 3, 3, param::micYaw, 30.0f, false, true },
        { 3, 5, param::globalWet, 0.2f, false, true },
        { 5, 0, param::mode, 2.0f, false, true },
        { 3, 4, param::predelay, 40.0f, false, false },
        { 0, 0, param::gain, -3.0f, true, false },
        { 0, 3, param::decay, 5.0f, false, false },
        { 0, 3, param::decay, 6.0f, true, true },
        { 0, 5, param::size, 1.5f, true, true },
        { 5, 4, param::damping, 0.2f, true, true },
    };

    for (const auto& k : cases)
    {
        SCOPED_TRACE (ParameterTable[(size_t) k.index].id + std::string (k.ownGroupLink ? " linked" : ""));
        f.setParameter ("groupLink", k.ownGroupLink ? 1.0f : 0.0f);
        showSection (e, k.section);
        e.sourceList.selectRow (rowOf (e, a));
        // Confirms the section binds the slider to the expected parameter before the edit.
        ASSERT_EQ (e.sliderParams[(size_t) k.slider], k.index);

        const float before = c.getRawParameter (k.index);
        const float bBefore = b.getRawParameter (k.index);
        e.sliders[(size_t) k.slider].setValue (k.value, juce::sendNotificationSync);

        EXPECT_NEAR (a.getRawParameter (k.index), k.value, 1.0e-4f);
        EXPECT_NEAR (b.getRawParameter (k.index), k.reachesGroup ? k.value : bBefore, 1.0e-4f);
        // This instance is in a's group, so it gets the value only when the edit reaches the
        // group, otherwise it keeps its default.
        EXPECT_NEAR (f.parameter (ParameterTable[(size_t) k.index].id), k.reachesGroup ? k.value : ParameterTable[(size_t) k.index].defaultValue, 1.0e-4f);
        EXPECT_FLOAT_EQ (c.getRawParameter (k.index), before); // another scene group
        // Resets this instance so the next case starts from the defaults.
        f.setParameter (ParameterTable[(size_t) k.index].id, ParameterTable[(size_t) k.index].defaultValue);
    }
}

TEST (Inspector, DoubleClickOnADawSliderKeepsNoDefaultFromTheLayoutBinding)
{
    // In layout mode slider 3 resets "decay" to 2.2 on a double click; in DAW
    // mode on "micYaw" that value belongs to no parameter of its own.
    VelmoraProcessor remote;
    remote.setParameterByIndex (param::micYaw, 30.0f);
    EditorFixture f (EditorMode::layout);
    auto& e = f.editor();
    // Switching with a synchronous notification moves the editor into DAW mode at once.
    e.dawTracksToggle.setToggleState (true, juce::sendNotificationSync);
    showSection (e, 3);
    e.sourceList.selectRow (rowOf (e, remote));
    ASSERT_EQ (e.sliderParams[3], (int) param::micYaw);

    auto& slider = e.sliders[3];
    // A double click (click count 2) at 90, 14 on the slider.
    const juce::MouseEvent click (juce::Desktop::getInstance().getMainMouseSource(), { 90.0f, 14.0f }, {},
                                  juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                  juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                                  juce::MouseInputSource::defaultTiltY, &slider, &slider, juce::Time::getCurrentTime(),
                                  { 90.0f, 14.0f }, juce::Time::getCurrentTime(), 2, false);
    slider.mouseDoubleClick (click);

    // Neither the remote instance nor this one takes the layout binding's default.
    EXPECT_FLOAT_EQ (remote.getRawParameter (param::micYaw), 30.0f);
    EXPECT_FLOAT_EQ (f.parameter ("micYaw"), 0.0f);

    // Back in layout mode the attachment brings the parameter's own default again.
    e.dawTracksToggle.setToggleState (false, juce::sendNotificationSync);
    // Moved off its default so the reset can be seen.
    f.setParameter ("micYaw", 45.0f);
    slider.mouseDoubleClick (click);
    EXPECT_FLOAT_EQ (f.parameter ("micYaw"), 0.0f);
}

TEST (Inspector, SelectedInstancesOwnGroupLinkDoesNotPropagate)
{
    VelmoraProcessor a, b;
    // Only a's own group link is on; this instance's stays off.
    a.setParameterByIndex (param::groupLink, 1.0f);
    EditorFixture f (EditorMode::dawTracks);
    auto& e = f.editor();
    e.sourceList.selectRow (rowOf (e, a));

    e.sliders[3].setValue (4.0, juce::sendNotificationSync); // "decay"
    EXPECT_NEAR (a.getRawParameter (param::decay), 4.0f, 1.0e-4f);
    // b keeps its 2.2 decay because only this instance's link spreads an edit, not the selected
    // one's.
    EXPECT_FLOAT_EQ (b.getRawParameter (param::decay), 2.2f);
}

TEST (Inspector, RebuildWritesSliderValuesWithoutSendingThemBack)
{
    VelmoraProcessor a, b;
    a.setParameterByIndex (param::decay, 3.0f);
    // Both a and this instance have their group links on, so a slider edit would spread to b.
    a.setParameterByIndex (param::groupLink, 1.0f);
    EditorFixture f (EditorMode::dawTracks);
    f.setParameter ("groupLink", 1.0f);
    auto& e = f.editor();

    e.sourceList.selectRow (rowOf (e, a));
    e.rebuildLiveScene();
    // The rebuild shows a's decay on the slider without notifying, so nothing is written to the
    // group.
    EXPECT_DOUBLE_EQ (e.sliders[3].getValue(), a.getRawParameter (param::decay));
    // Showing a's decay must not have pushed it to the group.
    EXPECT_FLOAT_EQ (b.getRawParameter (param::decay), 2.2f);
    EXPECT_FLOAT_EQ (f.parameter ("decay"), 2.2f);
}

TEST (Inspector, ReadSelectionValueByMode)
{
    VelmoraProcessor remote;
    remote.setParameterByIndex (param::micZ, 4.0f);
    EditorFixture f (EditorMode::dawTracks);
    auto& e = f.editor();

    e.sourceList.selectRow (rowOf (e, remote));
    EXPECT_FLOAT_EQ (e.readSelectionValue ("micZ"), 4.0f);
    // Parameters the remote row does not carry are read from this instance instead.
    EXPECT_FLOAT_EQ (e.readSelectionValue ("predelay"), 0.0f); // not in the row: this instance's value
    f.setParameter ("predelay", 12.0f);
    EXPECT_NEAR (e.readSelectionValue ("predelay"), 12.0f, 1.0e-4f);

    e.dawTracksToggle.setToggleState (false, juce::sendNotificationSync);
    f.selectRow (5);
    // In layout mode the value is this instance's micZ, whatever row is selected.
    EXPECT_FLOAT_EQ (e.readSelectionValue ("micZ"), 1.5f); // layout: always this instance
}

TEST (Inspector, SetSelectionParameterByIndexPropagatesInDawMode)
{
    VelmoraProcessor a, b;
    EditorFixture f (EditorMode::dawTracks);
    auto& e = f.editor();
    e.sourceList.selectRow (rowOf (e, b));

    // micY is scene-wide, so writing it for b reaches a, b and this instance, all in group 1.
    e.setSelectionParameterByIndex (param::micY, 5.0f);
    for (auto* p : { &a, &b, f.processor.get() })
        EXPECT_NEAR (p->getRawParameter (param::micY), 5.0f, 1.0e-4f);

    // Layout mode: this instance, whatever symbol is selected.
    e.dawTracksToggle.setToggleState (false, juce::sendNotificationSync);
    f.selectRow (7);
    // Only this instance changes in layout mode; a keeps the 5 written above.
    e.setSelectionParameterByIndex (param::micY, -2.0f);
    EXPECT_NEAR (f.parameter ("micY"), -2.0f, 1.0e-4f);
    EXPECT_NEAR (a.getRawParameter (param::micY), 5.0f, 1.0e-4f);
    e.setSelectionParameterByIndex (40, 1.0f); // ignored
}

TEST (Inspector, ParameterIndexOfIsExact)
{
    // Matching is exact: case matters, no spaces are trimmed, and an empty name gives -1.
    EXPECT_EQ (VelmoraEditor::parameterIndexOf ("micYaw"), 31);
    EXPECT_EQ (VelmoraEditor::parameterIndexOf ("MicYaw"), -1);
    EXPECT_EQ (VelmoraEditor::parameterIndexOf ("x"), 0);
    EXPECT_EQ (VelmoraEditor::parameterIndexOf ("fieldYaw"), 37);
    EXPECT_EQ (VelmoraEditor::parameterIndexOf (""), -1);
    EXPECT_EQ (VelmoraEditor::parameterIndexOf ("x "), -1);
}

TEST (Inspector, APendingEditLandsOnTheRowItWasStartedOn)
{
    // An edit begins; a click on another row (in the list or on the stage)
    // moves the focus and the selection; then the framework delivers what was
    // posted meanwhile. A click commits the open field before it is delivered
    // (the field is modal while edited); focus taken without a click posts the
    // commit, so a selection changed before that message arrives must not
    // receive the edit either.
    enum class Field { name, valueBox };
    enum class Click { listRow, stageSource, focusThenSelection };
    struct Case { EditorMode mode; Field field; Click click; };
    const Case cases[] {
        { EditorMode::layout, Field::name, Click::listRow },
        { EditorMode::layout, Field::name, Click::stageSource },
        { EditorMode::layout, Field::name, Click::focusThenSelection },
        { EditorMode::dawTracks, Field::name, Click::listRow },
        { EditorMode::dawTracks, Field::name, Click::stageSource },
        { EditorMode::dawTracks, Field::name, Click::focusThenSelection },
        { EditorMode::dawTracks, Field::valueBox, Click::listRow },
        { EditorMode::dawTracks, Field::valueBox, Click::stageSource },
        { EditorMode::dawTracks, Field::valueBox, Click::focusThenSelection },
    };
    for (const auto& c : cases)
    {
        const char* const clickNames[] { "list", "stage", "focus, then selection" };
        SCOPED_TRACE (juce::String (c.mode == EditorMode::layout ? "layout " : "DAW tracks ")
                      + (c.field == Field::name ? "name " : "value box ") + clickNames[(int) c.click]);
        VelmoraProcessor other;
        other.setParameterByIndex (param::x, 0.5f);
        other.setParameterByIndex (param::depth, 0.6f);
        EditorFixture f (c.mode);
        auto& e = f.editor();
        e.stopTimer(); // ticks come from the test alone
        DesktopClicks clicks (e);

        const bool daw = c.mode == EditorMode::dawTracks;
        // In DAW mode the rows are this instance's and the other one's; in layout mode rows 2 and
        // 5 of the layout.
        const int first = daw ? rowOf (e, f.proc()) : 2;
        const int second = daw ? rowOf (e, other) : 5;
        e.sourceList.selectRow (first);
        // The first row's id is kept to check afterwards that the rows themselves were not
        // changed.
        const auto firstId = e.stageTree.getChild (first)["id"].toString();
        const auto secondName = e.stageTree.getChild (second)["name"].toString();

        // Typed, not yet committed.
        juce::TextEditor* field = nullptr;
        if (c.field == Field::name)
        {
            e.nameLabel.showEditor();
            field = e.nameLabel.getCurrentTextEditor();
        }
        else
        {
            e.sliders[0].showTextBox(); // "gain"
            for (auto* child : e.sliders[0].getChildren())
                if (auto* label = dynamic_cast<juce::Label*> (child))
                    field = label->getCurrentTextEditor();
        }
        ASSERT_NE (field, nullptr);
        // Set without notification, so the text stays uncommitted in the open field.
        field->setText (c.field == Field::name ? "Typed name" : "-9", false);

        if (c.click == Click::listRow)
        {
            clicks.click (e.sourceList, e.sourceList.getRowPosition (second, true).getCentre().toFloat());
        }
        else if (c.click == Click::stageSource)
        {
            clicks.click (e, e.instrumentScreenPosition (second) * e.uiScale);
        }
        else
        {
            // Focus is taken without a click, so the commit is only posted; the selection then
            // moves before that message is delivered.
            e.grabKeyboardFocus();
            e.sourceList.selectRow (second);
        }
        // Delivers the posted commit and anything else waiting.
        dispatchPendingMessages();
        ASSERT_EQ (e.selectedRow, second);

        if (c.field == Field::name)
        {
            juce::String firstName, secondNow;
            if (daw)
            {
                // In DAW mode names are read back from the rebuilt scene, since the layout does
                // not hold them.
                e.rebuildLiveScene();
                firstName = e.stageTree.getChild (rowOf (e, f.proc()))["name"].toString();
                secondNow = e.stageTree.getChild (rowOf (e, other))["name"].toString();
            }
            else
            {
                firstName = f.layout().getChild (first)["name"].toString();
                secondNow = f.layout().getChild (second)["name"].toString();
            }
            EXPECT_EQ (firstName, "Typed name");
            EXPECT_EQ (secondNow, secondName);
        }
        else
        {
            // The typed gain lands on this instance; the other instance keeps its default.
            EXPECT_NEAR (f.parameter ("gain"), -9.0f, 1.0e-4f);
            EXPECT_NEAR (other.getRawParameter (param::gain), ParameterTable[param::gain].defaultValue, 1.0e-4f);
        }
        EXPECT_EQ (e.stageTree.getChild (first)["id"].toString(), firstId);
    }
}

TEST (Inspector, ASliderDragInDawModeIsOneGesturePerInstanceItReaches)
{
    // "Microphone": "micX" reaches the selected instance's whole scene group,
    // "predelay" that instance alone.
    struct Case { int slider; int index; bool wholeGroup; };
    // micX reaches the whole scene group, predelay the remote instance alone.
    const Case cases[] { { 0, param::micX, true }, { 4, param::predelay, false } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (ParameterTable[(size_t) c.index].id);
        VelmoraProcessor remote, groupMate;
        EditorFixture f (EditorMode::dawTracks);
        auto& e = f.editor();
        e.stopTimer(); // ticks come from the test alone
        showSection (e, 3);
        e.sourceList.selectRow (rowOf (e, remote));
        // Counts begin and end gestures on this instance and both others.
        GestureSpy spy { &f.proc(), &remote, &groupMate };

        DesktopClicks mouse (e);
        auto& slider = e.sliders[(size_t) c.slider];
        // A drag through four points along the slider's track, 30 pixels apart.
        mouse.drag (slider, { { 40.0f, 14.0f }, { 70.0f, 14.0f }, { 100.0f, 14.0f }, { 130.0f, 14.0f } });
        // The drag must actually change the value, or the gesture counts below would prove
        // nothing.
        EXPECT_NE (remote.getRawParameter (c.index), ParameterTable[(size_t) c.index].defaultValue);
        // Hosts hear of edits made through the registry from the message loop.
        dispatchPendingMessages();

        const std::pair<const VelmoraProcessor*, bool> instances[] {
            { &remote, true }, { &groupMate, c.wholeGroup }, { &f.proc(), c.wholeGroup }
        };
        for (const auto& [instance, reached] : instances)
        {
            // Each instance reached hears exactly one begin and one end for the whole drag, and
            // one begin in total; instances not reached hear none.
            EXPECT_EQ (spy.begins (*instance, c.index), reached ? 1 : 0);
            EXPECT_EQ (spy.ends (*instance, c.index), reached ? 1 : 0);
            EXPECT_EQ (spy.totalBegins (*instance), reached ? 1 : 0);
        }
    }
}
