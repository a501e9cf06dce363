// What the host, the user and the files put into an instance's state comes
// back when the project or preset is opened again.
#include "EditorSurfaceFixture.h"

#include "../engine/StateObservation.h"
#include "engine/ImpulseFiles.h"
#include "registry/InstanceRegistry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <set>

using namespace velmora;
using namespace velmora::test;

namespace
{

juce::Component::SafePointer<juce::Component> safe (VelmoraEditor& editor) { return { &editor }; }

juce::MemoryBlock saveState (VelmoraProcessor& processor)
{
    juce::MemoryBlock blob;
    processor.getStateInformation (blob);
    return blob;
}

std::string nameOf (VelmoraProcessor& processor)
{
    return observe (processor).trackName;
}

juce::AudioProcessor::TrackProperties hostReport (const juce::String& name, juce::uint32 colour)
{
    juce::AudioProcessor::TrackProperties report;
    report.name = name;
    report.colour = juce::Colour (colour);
    return report;
}

// The instance's own saved state is one the parser takes, and a fresh
// instance that takes it saves it again byte for byte, with the same name.
void expectSavedStateLoadsBack (VelmoraProcessor& processor)
{
    const auto saved = saveState (processor);
    ASSERT_TRUE (readStateBlob (saved.getData(), (int) saved.getSize()).isValid());

    VelmoraProcessor fresh;
    ASSERT_TRUE (fresh.restoreState (saved.getData(), (int) saved.getSize()));
    EXPECT_EQ (saveState (fresh), saved);
    EXPECT_EQ (nameOf (fresh), nameOf (processor));
}

juce::String withPiece (const char* before, const juce::String& piece, const char* after)
{
    return juce::String (before) + piece + after;
}

} // namespace

// Every property the editor and the processor write, each set the way the
// product sets it, comes back from a save: a fresh instance that takes the
// saved state saves it again byte for byte.
TEST (SavedState, EverythingTheProductWritesLoadsBackUnchanged)
{
    TemporaryFolder folder;
    const auto response = folder.file ("hall.wav");
    ASSERT_TRUE (writeAudioFile (response, AudioFileKind::wav16, 2, 4800, 48000.0));

    EditorHarness h;
    auto& e = *h;
    auto& processor = h.processor;

    // The engine's: parameters, the host's report, artwork, the response.
    h.setParameter (param::wet, 0.8f);
    h.setParameter (param::gain, 3.5f);
    h.setParameter (param::profile, 2.0f);
    h.setParameter (param::group, 5.0f);
    processor.updateTrackProperties (hostReport ("Strings from the host", 0xff336699));
    InstanceRegistry::get().setArtwork (processor.getInstanceId().toStdString(), 7);
    VelmoraEditor::applyChosenImpulseResponse (safe (e), response);

    // The editor's, through its controls.
    e.topViewToggle.setToggleState (true, juce::sendNotificationSync);
    e.snapToggle.setToggleState (true, juce::sendNotificationSync);
    e.fieldsToggle.setToggleState (false, juce::sendNotificationSync);
    e.venueBox.setSelectedId (3, juce::sendNotificationSync);
    dragMouse (e, rightButton, { { 700.0f, 450.0f }, { 760.0f, 420.0f } });
    e.addInstrumentBox.setSelectedId (2, juce::sendNotificationSync);
    e.sourceList.selectRow (e.stageTree.getNumChildren() - 1);
    e.nameLabel.setText ("Alto flute", juce::sendNotificationSync);
    e.colourButton.onClick();
    e.artworkBox.setSelectedId (6, juce::sendNotificationSync);
    e.assignButton.onClick();
    e.setInstrumentPosition (e.selectedRow, 0.25f, 0.75f);
    e.sourceList.selectRow (3);
    e.removeButton.onClick();
    e.dawTracksToggle.setToggleState (true, juce::sendNotificationSync);
    // Read by the stage view, never written for layout rows: a state may hold it.
    processor.parameters.state.getChildWithName ("StageLayout").getChild (0).setProperty ("hidden", true, nullptr);

    const auto saved = saveState (processor);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
    ASSERT_NE (xml, nullptr);

    // Every attribute the product writes is in it (on some element of its
    // kind), so that none can be lost unseen.
    std::map<juce::String, std::set<juce::String>> present;
    std::function<void (const juce::XmlElement&)> collect = [&] (const juce::XmlElement& element)
    {
        for (int i = 0; i < element.getNumAttributes(); ++i)
            present[element.getTagName()].insert (element.getAttributeName (i));
        for (auto* child : element.getChildIterator())
            collect (*child);
    };
    collect (*xml);
    for (const auto* tag : { "VelmoraState", "PARAM", "StageLayout", "Instrument" })
        for (const auto& attribute : writtenAttributes (tag))
            EXPECT_EQ (present[tag].count (attribute.name), 1u) << tag << " " << attribute.name;

    VelmoraProcessor fresh;
    ASSERT_TRUE (fresh.restoreState (saved.getData(), (int) saved.getSize()));
    EXPECT_EQ (saveState (fresh), saved) << saved.toString();
    EXPECT_EQ (fresh.parameters.copyState().toXmlString(), juce::ValueTree::fromXml (*xml).toXmlString());
}

// A character that XML cannot carry, or bytes that are not UTF-8 (a file name
// from an older system, pasted text), never reach the saved state, whichever
// road they take: the instance's own saved state always opens again, equal.
TEST (SavedState, CharactersXmlCannotCarryNeverReachTheSavedState)
{
    enum class Road { hostReport, renameInDawMode, renameInLayoutMode, restoredState, preset, responseFileName };
    const std::pair<Road, const char*> roads[] {
        { Road::hostReport, "host report" },         { Road::renameInDawMode, "rename, DAW tracks" },
        { Road::renameInLayoutMode, "rename, layout" }, { Road::restoredState, "restored state" },
        { Road::preset, "preset" },                  { Road::responseFileName, "response file name" },
    };
    std::vector<std::pair<juce::String, juce::String>> pieces;
    for (const juce::juce_wchar character : { 0x04, 0x1b, 0xd800, 0xdfff, 0xfffe, 0xffff })
        pieces.emplace_back (juce::String::charToString (character), "U+" + juce::String::toHexString ((int) character));
    // A Latin-1 "e" with its accent reads as a tab, the overlong form as a slash.
    for (const auto* bytes : { "\xe9", "\xc0\xaf", "\x80", "\xe2\x82" })
        pieces.emplace_back (juce::String (juce::CharPointer_UTF8 (bytes)), "bytes " + juce::String::toHexString (bytes, (int) std::strlen (bytes)));

    TemporaryFolder folder;
    for (const auto& [piece, pieceName] : pieces)
    {
        for (const auto& [road, what] : roads)
        {
            SCOPED_TRACE (juce::String (what) + ", " + pieceName);
            const auto name = withPiece ("Vio", piece, "las");
            EditorHarness h (road == Road::renameInDawMode);
            auto& processor = h.processor;

            switch (road)
            {
                case Road::hostReport:
                    processor.updateTrackProperties (hostReport (name, 0xff336699));
                    EXPECT_EQ (nameOf (processor), "Violas");
                    break;
                case Road::renameInDawMode:
                case Road::renameInLayoutMode:
                    h->nameLabel.setText (name, juce::sendNotificationSync);
                    EXPECT_EQ (h.row (h->selectedRow)["name"].toString(), "Violas");
                    break;
                case Road::restoredState:
                case Road::preset:
                {
                    const auto text = "<VelmoraState trackName=\"" + name.toStdString() + "\"/>";
                    const auto before = observe (processor);
                    if (road == Road::restoredState)
                    {
                        const auto blob = containerOf (text);
                        processor.setStateInformation (blob.getData(), (int) blob.getSize());
                    }
                    else
                    {
                        const auto file = folder.file ("preset.velmora");
                        ASSERT_TRUE (file.replaceWithData (text.data(), text.size()));
                        VelmoraEditor::readTrackPreset (safe (*h), file);
                    }
                    EXPECT_TRUE (observe (processor) == before) << "such text is not XML";
                    break;
                }
                case Road::responseFileName:
                {
                    const auto file = folder.file (withPiece ("room", piece, ".wav"));
                    ASSERT_TRUE (writeAudioFile (file, AudioFileKind::wav16, 2, 480, 48000.0));
                    EXPECT_EQ (processor.loadImpulseResponse (file, true),
                               "The IR file's path cannot be saved with the project; rename the file or its folder");
                    EXPECT_FALSE (processor.parameters.state.hasProperty ("impulsePath"));
                    file.deleteFile();
                    break;
                }
            }
            expectSavedStateLoadsBack (processor);
        }
    }
}

// The host's report of its track is remembered as reported: a name longer
// than the 64 characters the registry shows, given another name in the
// editor, keeps that name after a reopen, whether the host reports its
// unchanged name before the state comes back or after.
TEST (SavedState, NameGivenInTheEditorSurvivesTheHostsUnchangedReports)
{
    const auto hostName = juce::String::repeatedString ("Second violins ", 5).substring (0, 71);
    ASSERT_EQ (hostName.length(), 71);
    const auto report = hostReport (hostName, 0xff336699);

    juce::MemoryBlock saved;
    {
        EditorHarness h (true);
        h.processor.updateTrackProperties (report);
        EXPECT_EQ (nameOf (h.processor), hostName.substring (0, 64).toStdString());
        h->nameLabel.setText ("Violas", juce::sendNotificationSync);
        ASSERT_EQ (nameOf (h.processor), "Violas");
        h.processor.updateTrackProperties (report);
        ASSERT_EQ (nameOf (h.processor), "Violas");
        saved = saveState (h.processor);
    }

    for (const bool reportFirst : { true, false })
    {
        SCOPED_TRACE (reportFirst ? "report, state, report" : "state, report");
        VelmoraProcessor reopened;
        if (reportFirst)
            reopened.updateTrackProperties (report);
        reopened.setStateInformation (saved.getData(), (int) saved.getSize());
        reopened.updateTrackProperties (report);
        EXPECT_EQ (nameOf (reopened), "Violas");

        // A real rename by the host still comes through.
        reopened.updateTrackProperties (hostReport ("Cellos", 0xff336699));
        EXPECT_EQ (nameOf (reopened), "Cellos");
    }
}

// A preset comes from another track: it brings that track's name and colour
// but not its host's report, so this track's host repeating its own report
// leaves the preset's name; saved and reopened, the same holds.
TEST (SavedState, PresetFromAnotherTrackKeepsThisTracksHostReport)
{
    TemporaryFolder folder;
    const auto preset = folder.file ("violas.velmora");
    {
        EditorHarness other (true);
        other.processor.updateTrackProperties (hostReport ("Strings", 0xff112233));
        other->timerCallback(); // the live row shows the report
        other->nameLabel.setText ("Violas", juce::sendNotificationSync);
        VelmoraEditor::writeTrackPreset (safe (*other), preset);
    }
    ASSERT_TRUE (preset.existsAsFile());
    EXPECT_FALSE (preset.loadFileAsString().contains ("hostTrack")) << "a preset holds no host report";

    // Older versions saved the report in presets too.
    const auto olderPreset = folder.file ("older.velmora");
    olderPreset.replaceWithText (preset.loadFileAsString().replace (
        "<VelmoraState ", "<VelmoraState hostTrackName=\"Strings\" hostTrackColour=\"ff112233\" "));

    for (const auto& file : { preset, olderPreset })
    {
        SCOPED_TRACE (file.getFileName());
        const auto report = hostReport ("Brass", 0xff445566);
        EditorHarness h (true);
        h.processor.updateTrackProperties (report);
        VelmoraEditor::readTrackPreset (safe (*h), file);
        ASSERT_EQ (nameOf (h.processor), "Violas");

        h.processor.updateTrackProperties (report);
        EXPECT_EQ (nameOf (h.processor), "Violas");
        EXPECT_EQ (observe (h.processor).colour, 0xff112233u) << "the preset's colour stays too";

        const auto saved = saveState (h.processor);
        VelmoraProcessor reopened;
        reopened.setStateInformation (saved.getData(), (int) saved.getSize());
        reopened.updateTrackProperties (report);
        EXPECT_EQ (nameOf (reopened), "Violas");
    }
}
