#include "EditorFixture.h"
#include "EditorSurfaceFixture.h"
#include "FrameworkX.h"
#include "HostWindow.h"

#include "../engine/StateObservation.h"
#include "editor/OnScreen.h"
#include "engine/ImpulseFiles.h"
#include "registry/InstanceRegistry.h"
#include "support/Deadline.h"
#include "support/HostileXml.h"
#include "support/Mutations.h"
#include "support/SwitchingLink.h"

#include <cmath>
#include <iostream>
#include <set>

#include <sys/stat.h>


using namespace velmora;
using namespace velmora::test;

namespace
{
juce::Component::SafePointer<juce::Component> safe (VelmoraEditor& editor) { return { &editor }; }

void savePreset (EditorHarness& h, const juce::File& file) { VelmoraEditor::writeTrackPreset (safe (*h), file); }
void loadPreset (EditorHarness& h, const juce::File& file) { VelmoraEditor::readTrackPreset (safe (*h), file); }

float parameterOf (const VelmoraProcessor& p, int index) { return p.getRawParameter (index); }

// The alert the editor opened, taken over so that the test closes it.
std::unique_ptr<juce::AlertWindow> takeAlert()
{
    auto* modal = juce::Component::getCurrentlyModalComponent();
    auto* alert = dynamic_cast<juce::AlertWindow*> (modal);
    return std::unique_ptr<juce::AlertWindow> (alert);
}

juce::AlertWindow* openAlert() { return dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent()); }

// Runs the message loop, as a host's would, until the question has closed
// (at most 5 s), and expects it closed with no other alert open.
void expectClosed (const juce::Component::SafePointer<juce::AlertWindow>& question)
{
    const auto deadline = juce::Time::getMillisecondCounter() + 5000;
    while (question != nullptr && juce::Time::getMillisecondCounter() < deadline)
    {
        juce::MessageManager::callAsync ([] {});
        juce::dispatchNextMessageOnSystemQueue (true);
    }
    EXPECT_EQ (question, nullptr);
    EXPECT_EQ (openAlert(), nullptr);
}

// The editor in a window of its own on the desktop, as the standalone program
// shows it, until the object goes.
class ShownEditor
{
public:
    explicit ShownEditor (juce::Component& e) : editor (&e)
    {
        e.addToDesktop (0);
        e.setVisible (true);
    }

    ~ShownEditor()
    {
        if (editor != nullptr && editor->isOnDesktop())
            editor->removeFromDesktop();
    }

private:
    juce::Component::SafePointer<juce::Component> editor;
};
} // namespace

namespace
{
// Clicks a button of the open alert as a user does, then runs the message
// loop until the alert has reported the choice and closed, as a host's loop
// would. Each turn posts a message of its own: the framework wakes its loop
// for a bounded number of queued messages, and tests that never ran the loop
// leave many more behind.
void answerAlert (const juce::String& buttonText)
{
    juce::Component::SafePointer<juce::AlertWindow> alert (openAlert());
    ASSERT_NE (alert, nullptr);
    juce::Button* button = nullptr;
    for (auto* child : alert->getChildren())
        if (auto* b = dynamic_cast<juce::Button*> (child); b != nullptr && b->getButtonText() == buttonText)
            button = b;
    ASSERT_NE (button, nullptr) << buttonText;

    button->onClick();
    for (int i = 0; i < 100000 && alert != nullptr; ++i)
    {
        juce::MessageManager::callAsync ([] {});
        juce::dispatchNextMessageOnSystemQueue (true);
    }
    EXPECT_EQ (alert, nullptr);
}
} // namespace

TEST (TrackPresets, SaveCopiesTheRegistryIntoTheStateEvenWhenCancelled)
{
    TemporaryFolder folder;
    EditorHarness h;
    const auto id = h.processor.getInstanceId().toStdString();
    InstanceRegistry::get().setTrackNameAndColour (id, "Desk 7", 0xff123456);
    InstanceRegistry::get().setArtwork (id, 4);

    savePreset (h, juce::File());

    const auto& state = h.processor.parameters.state;
    EXPECT_EQ (state.getProperty ("trackName").toString(), "Desk 7");
    EXPECT_EQ (state.getProperty ("trackColour").toString(), "ff123456");
    EXPECT_EQ ((int) state.getProperty ("instrumentArtwork"), 4);
    EXPECT_EQ (folder.folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
}

TEST (TrackPresets, SavedFileIsPlainXmlWithTheVelmoraExtension)
{
    TemporaryFolder folder;
    EditorHarness h;

    const std::pair<const char*, const char*> cases[] {
        { "strings", "strings.velmora" },
        { "winds.xml", "winds.velmora" },
        { "mytrack.txt", "mytrack.velmora" },
        { "horns.velmora", "horns.velmora" },
    };
    for (const auto& [chosen, written] : cases)
    {
        savePreset (h, folder.file (chosen));
        const auto file = folder.file (written);
        ASSERT_TRUE (file.existsAsFile()) << chosen;
        EXPECT_EQ (VelmoraEditor::presetFileFor (folder.file (chosen)), file);
        EXPECT_FALSE (! juce::String (chosen).endsWith (".velmora") && folder.file (chosen).exists());

        const auto text = file.loadFileAsString();
        EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<VelmoraState")) << text.substring (0, 80);
        const auto xml = juce::parseXML (text);
        ASSERT_NE (xml, nullptr);
        EXPECT_NE (xml->getChildByName ("StageLayout"), nullptr);
        EXPECT_NE (xml->getChildByName ("PARAM"), nullptr);
        EXPECT_EQ (xml->getChildByName ("LiveScene"), nullptr);
        EXPECT_FALSE (text.contains (h.processor.getInstanceId())); // the instance id never travels
    }
}

// A row's name is never cut: the suggested file is the whole name with the
// preset extension, and a typed name loses only an extension a user types out
// of habit (a file type's), never text after a dot that belongs to the name.
// A character no file name can hold becomes "-" in the suggestion, and a "-"
// follows a name Windows keeps for a device, so that a preset saved anywhere
// can be copied to Windows.
TEST (TrackPresets, PresetFileNamesKeepTheWholeName)
{
    struct Case
    {
        const char* name;      // a row's name, or what the user types in the dialog
        const char* suggested; // the file the dialog suggests for a row of that name
        const char* written;   // the file a save writes for that name typed; null: it cannot be typed
    };
    const Case cases[] {
        { "Vln. I",          "Vln. I.velmora",          "Vln. I.velmora" },
        { "Vln. II",         "Vln. II.velmora",         "Vln. II.velmora" },
        { "Violins 1.2",     "Violins 1.2.velmora",     "Violins 1.2.velmora" },
        { "Vln.I",           "Vln.I.velmora",           "Vln.I.velmora" },
        { "Cl.Bb",           "Cl.Bb.velmora",           "Cl.Bb.velmora" },
        { "Vc./Cb.",         "Vc.-Cb..velmora",         nullptr },
        { "Vc.-Cb.",         "Vc.-Cb..velmora",         "Vc.-Cb..velmora" },
        { "Hn. 1: solo?",    "Hn. 1- solo-.velmora",    nullptr },
        { "  Timpani  ",     "Timpani.velmora",         nullptr },
        { "mytrack.txt",     "mytrack.txt.velmora",     "mytrack.velmora" },
        { "winds.XML",       "winds.XML.velmora",       "winds.velmora" },
        { "hall.wav",        "hall.wav.velmora",        "hall.velmora" },
        { "mytrack.velmora", "mytrack.velmora",         "mytrack.velmora" },
        { ".txt",            ".txt.velmora",            ".txt.velmora" },
        { "",                "",                        nullptr },
        // Windows' device names, alone or before an extension, name no file there.
        { "Aux",             "Aux-.velmora",            nullptr },
        { "con",             "con-.velmora",            nullptr },
        { "PRN",             "PRN-.velmora",            nullptr },
        { "NUL.txt",         "NUL-.txt.velmora",        nullptr },
        { "aux.velmora",     "aux-.velmora",            nullptr },
        { "Aux. Perc",       "Aux-. Perc.velmora",      nullptr },
        { "Aux .2",          "Aux- .2.velmora",         nullptr },
        { "COM1",            "COM1-.velmora",           nullptr },
        { "lpt0",            "lpt0-.velmora",           nullptr },
        { "Aux 1",           "Aux 1.velmora",           "Aux 1.velmora" },
        { "Auxiliary",       "Auxiliary.velmora",       "Auxiliary.velmora" },
        { "Con brio",        "Con brio.velmora",        "Con brio.velmora" },
        { "COM10",           "COM10.velmora",           "COM10.velmora" },
        { "LPT",             "LPT.velmora",             "LPT.velmora" },
    };

    TemporaryFolder folder;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ("\"") + c.name + "\"");
        const auto suggested = VelmoraEditor::presetFileNameFor (c.name);
        EXPECT_EQ (suggested, juce::String (c.suggested));
        if (suggested.isNotEmpty()) // the suggestion, kept as it is, is what a save writes
            EXPECT_EQ (VelmoraEditor::presetFileFor (folder.file (suggested)).getFileName(), suggested);
        if (c.written != nullptr)
            EXPECT_EQ (VelmoraEditor::presetFileFor (folder.file (c.name)).getFileName(), juce::String (c.written));
    }

    // Windows reads the superscript digits as digits in its device names too.
    EXPECT_EQ (VelmoraEditor::presetFileNameFor (juce::String::fromUTF8 ("COM\xc2\xb9")), juce::String::fromUTF8 ("COM\xc2\xb9-.velmora"));

    // A name longer than a file name can be keeps the extension and whole characters.
    const auto longName = VelmoraEditor::presetFileNameFor (juce::String::repeatedString (juce::String::fromUTF8 ("\xc3\xa9"), 200));
    EXPECT_LE (longName.getNumBytesAsUTF8(), (size_t) 255);
    EXPECT_TRUE (longName.endsWith (juce::String::fromUTF8 ("\xc3\xa9.velmora"))) << longName;
}

// Sections whose names differ only after a dot get files of their own: saving
// one never asks to replace another's preset.
TEST (TrackPresets, NamesThatDifferAfterADotNeverAskToReplaceEachOther)
{
    TemporaryFolder folder;
    EditorHarness h;
    const ShownEditor shown (*h);
    const char* names[] { "Vln. I", "Vln. II", "Violins 1", "Violins 1.2", "Vc./Cb.", "Vc." };
    for (const auto* name : names)
    {
        SCOPED_TRACE (name);
        // The suggestion taken as it is.
        savePreset (h, folder.file (VelmoraEditor::presetFileNameFor (name)));
        EXPECT_EQ (openAlert(), nullptr);
        EXPECT_TRUE (folder.file (VelmoraEditor::presetFileNameFor (name)).existsAsFile());
    }
    EXPECT_EQ (folder.folder.getNumberOfChildFiles (juce::File::findFiles), (int) std::size (names));

    // The same name again is the same file: that one asks.
    savePreset (h, folder.file ("Vln. I"));
    ASSERT_NE (openAlert(), nullptr);
    EXPECT_TRUE (openAlert()->getDescription().contains ("\"Vln. I.velmora\" already exists")) << openAlert()->getDescription();
    answerAlert ("Cancel");
}

// The dialog asks nothing itself: whenever the file a save would write
// exists, the editor asks, and only "OK" replaces it.
TEST (TrackPresets, SavingAsksWheneverThePresetFileExists)
{
    struct Case { const char* chosen; bool exists; const char* answer; bool written; };
    const Case cases[] {
        { "strings", false, nullptr, true },
        { "strings.xml", false, nullptr, true },
        { "", false, nullptr, false }, // the dialog cancelled
        { "strings", true, "Cancel", false },
        { "strings.xml", true, "Cancel", false },
        { "strings.velmora", true, "Cancel", false },
        { "strings", true, "OK", true },
        { "strings.xml", true, "OK", true },
        { "strings.velmora", true, "OK", true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.chosen) + (c.exists ? ", existing, " : ", new") + (c.answer != nullptr ? c.answer : ""));
        TemporaryFolder folder;
        const auto preset = folder.file ("strings.velmora");
        if (c.exists)
            ASSERT_TRUE (preset.replaceWithText ("kept"));
        EditorHarness h;
        const ShownEditor shown (*h);

        savePreset (h, juce::String (c.chosen).isEmpty() ? juce::File() : folder.file (c.chosen));
        if (c.answer == nullptr)
        {
            EXPECT_EQ (openAlert(), nullptr);
        }
        else
        {
            auto* alert = openAlert();
            ASSERT_NE (alert, nullptr);
            EXPECT_EQ (alert->getAlertType(), juce::MessageBoxIconType::QuestionIcon);
            EXPECT_EQ (alert->getNumButtons(), 2);
            EXPECT_TRUE (alert->getDescription().contains ("\"strings.velmora\" already exists in "
                                                           + folder.folder.getFullPathName() + ". Replace it?"))
                << alert->getDescription();
            EXPECT_EQ (preset.loadFileAsString(), "kept"); // nothing written while asking
            answerAlert (c.answer);
        }

        if (c.written)
            EXPECT_TRUE (preset.loadFileAsString().contains ("<VelmoraState"));
        else if (c.exists)
            EXPECT_EQ (preset.loadFileAsString(), "kept");
        else
            EXPECT_FALSE (preset.exists());
        EXPECT_EQ (folder.folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), c.exists || c.written ? 1 : 0);
    }
}

// A question whose answer could no longer be carried out is never left on
// screen: it closes with the editor, at once (a host may run none of the
// framework's messages once its last editor has closed, so a question left to
// close on a later message would stay, deaf to clicks), and nothing is written.
TEST (TrackPresets, ClosingTheEditorClosesItsReplaceQuestion)
{
    for (const bool processorToo : { false, true })
    {
        SCOPED_TRACE (processorToo ? "the plug-in removed" : "the editor closed");
        TemporaryFolder folder;
        const auto existing = folder.file ("strings.velmora");
        ASSERT_TRUE (existing.replaceWithText ("kept"));

        auto h = std::make_unique<EditorHarness>();
        ShownEditor shown (**h);
        savePreset (*h, folder.file ("strings.xml"));
        juce::Component::SafePointer<juce::AlertWindow> question (openAlert());
        ASSERT_NE (question, nullptr);
        ASSERT_NE (question->getPeer(), nullptr);
        const auto window = question->getPeer()->getNativeHandle();
        ASSERT_TRUE (serverHasTopLevelWindow (window));

        if (processorToo)
            h.reset();
        else
            h->editor.reset();

        // No message has run since.
        EXPECT_EQ (question, nullptr);
        EXPECT_FALSE (serverHasTopLevelWindow (window));

        h.reset();
        expectClosed (question);
        EXPECT_EQ (existing.loadFileAsString(), "kept");
    }
}

// An editor the user cannot see asks nothing: a save over an existing file
// from it replaces nothing and leaves no question behind.
TEST (TrackPresets, AnEditorOutOfSightAsksNothing)
{
    enum class Way { neverShown, hidden, inAHiddenHostWindow };
    const std::pair<Way, const char*> ways[] {
        { Way::neverShown, "never put on the desktop" },
        { Way::hidden, "its window hidden" },
        { Way::inAHiddenHostWindow, "in a host's hidden window" },
    };
    for (const auto& [way, what] : ways)
    {
        SCOPED_TRACE (what);
        TemporaryFolder folder;
        const auto preset = folder.file ("strings.velmora");
        ASSERT_TRUE (preset.replaceWithText ("kept"));

        EditorHarness h;
        HostWindow hostWindow (1600, 1000);
        if (way != Way::neverShown)
        {
            ASSERT_TRUE (hostWindow.exists());
            h->addToDesktop (0, way == Way::inAHiddenHostWindow ? hostWindow.nativeHandle() : nullptr);
            h->setVisible (way != Way::hidden);
            if (way == Way::inAHiddenHostWindow)
                hostWindow.hide();
        }
        ASSERT_FALSE (isOnScreen (*h));

        savePreset (h, folder.file ("strings"));
        EXPECT_EQ (openAlert(), nullptr);
        EXPECT_EQ (preset.loadFileAsString(), "kept");

        if (h->isOnDesktop())
            h->removeFromDesktop();
    }
}

// "Replace it?" belongs to an editor the user can see. When the editor stops
// showing while the question is open, however the host or the user takes it
// away, its next tick answers "Cancel"; and an "OK" given in the meantime
// replaces nothing.
TEST (TrackPresets, ReplaceQuestionGoesWhenItsEditorCanNoLongerBeSeen)
{
    enum class Way { editorHidden, takenOffTheDesktop, hostComponentHidden, hostWindowHidden };
    const std::pair<Way, const char*> ways[] {
        { Way::editorHidden, "the editor's window hidden" },
        { Way::takenOffTheDesktop, "the editor taken off the desktop" },
        { Way::hostComponentHidden, "the window holding the editor hidden" },
        { Way::hostWindowHidden, "the host's own window hidden around the editor" },
    };
    for (const auto& [way, what] : ways)
    {
        for (const bool confirmFirst : { false, true })
        {
            SCOPED_TRACE (juce::String (what) + (confirmFirst ? ", then OK" : ", then a tick"));
            TemporaryFolder folder;
            const auto preset = folder.file ("strings.velmora");
            ASSERT_TRUE (preset.replaceWithText ("kept"));

            EditorHarness h;
            h->stopTimer(); // ticks come from the test alone
            juce::Component holder;
            HostWindow hostWindow (1600, 1000);
            if (way == Way::hostComponentHidden)
            {
                holder.setBounds (h->getLocalBounds());
                holder.addAndMakeVisible (*h);
                holder.addToDesktop (0);
                holder.setVisible (true);
            }
            else
            {
                ASSERT_TRUE (hostWindow.exists());
                h->addToDesktop (0, way == Way::hostWindowHidden ? hostWindow.nativeHandle() : nullptr);
                h->setVisible (true);
            }
            ASSERT_TRUE (isOnScreen (*h));

            savePreset (h, folder.file ("strings"));
            juce::Component::SafePointer<juce::AlertWindow> question (openAlert());
            ASSERT_NE (question, nullptr);

            switch (way)
            {
                case Way::editorHidden: h->setVisible (false); break;
                case Way::takenOffTheDesktop: h->removeFromDesktop(); break;
                case Way::hostComponentHidden: holder.setVisible (false); break;
                case Way::hostWindowHidden: hostWindow.hide(); break;
            }
            EXPECT_FALSE (isOnScreen (*h));

            if (confirmFirst)
                answerAlert ("OK");
            h->timerCallback();
            expectClosed (question);
            EXPECT_EQ (preset.loadFileAsString(), "kept");

            if (h->isOnDesktop())
                h->removeFromDesktop();
            if (holder.isOnDesktop())
                holder.removeFromDesktop();
            holder.removeChildComponent (h.editor.get());
        }
    }
}

// A preset that cannot be written is never passed over in silence: the user
// learns that it was not saved, and where.
TEST (TrackPresets, FailedSaveIsShownWithItsPlace)
{
    TemporaryFolder folder;
    ASSERT_TRUE (folder.file ("plain.txt").replaceWithText ("a file, not a folder"));
    ASSERT_TRUE (folder.file ("taken.velmora").getChildFile ("inside").create()); // a folder in use

    const juce::File places[] {
        folder.file ("plain.txt").getChildFile ("strings.velmora"), // inside a file
        folder.file ("missing").getChildFile ("strings.velmora"),   // inside no folder at all
        folder.file ("taken.velmora"),                              // a folder of that name
    };
    for (const auto& place : places)
    {
        SCOPED_TRACE (place.getFullPathName());
        EditorHarness h;
        savePreset (h, place);

        auto alert = takeAlert();
        ASSERT_NE (alert, nullptr);
        EXPECT_EQ (alert->getAlertType(), juce::MessageBoxIconType::WarningIcon);
        EXPECT_EQ (alert->getName(), "Save track");
        EXPECT_TRUE (alert->getDescription().contains ("could not be saved")) << alert->getDescription();
        EXPECT_TRUE (alert->getDescription().contains (place.getFullPathName())) << alert->getDescription();
        EXPECT_EQ (alert->getNumButtons(), 1);
    }
    EXPECT_FALSE (folder.file ("missing").exists());
}

TEST (TrackPresets, PresetRestoresAFreshInstanceButNotItsId)
{
    TemporaryFolder folder;
    const auto file = folder.file ("section.velmora");
    juce::StringArray rowIds;
    juce::String assigned;
    {
        EditorHarness source;
        source.setParameter (param::gain, 3.5f);
        source.setParameter (param::micZ, 4.0f);
        source.row (2).setProperty ("name", "Solo viola", nullptr);
        source.row (4).setProperty ("x", 0.125, nullptr);
        assigned = source.row (5).getProperty ("id").toString();
        source->stageTree.setProperty ("assigned", assigned, nullptr);
        for (int i = 0; i < source->stageTree.getNumChildren(); ++i)
            rowIds.add (source.row (i).getProperty ("id").toString());

        auto& state = source.processor.parameters.state;
        state.setProperty ("cameraYaw", 0.9, nullptr);
        state.setProperty ("cameraElevation", 1.2, nullptr);
        state.setProperty ("topView", true, nullptr);
        state.setProperty ("snapGrid", true, nullptr);
        state.setProperty ("venuePreset", 3, nullptr);
        savePreset (source, file);
    }

    EditorHarness h;
    const auto ownId = h.processor.getInstanceId();
    loadPreset (h, file);

    EXPECT_NEAR (h.parameter (param::gain), 3.5f, 1.0e-5f);
    EXPECT_NEAR (h.parameter (param::micZ), 4.0f, 1.0e-5f);
    EXPECT_EQ (h.processor.getInstanceId(), ownId);

    ASSERT_EQ (h->stageTree, h.processor.parameters.state.getChildWithName ("StageLayout"));
    ASSERT_EQ (h->stageTree.getNumChildren(), rowIds.size());
    for (int i = 0; i < rowIds.size(); ++i)
        EXPECT_EQ (h.row (i).getProperty ("id").toString(), rowIds[i]);
    EXPECT_EQ (h.row (2).getProperty ("name").toString(), "Solo viola");
    EXPECT_DOUBLE_EQ ((double) h.row (4).getProperty ("x"), 0.125);
    EXPECT_EQ (h->findAssignedIndex(), 5);

    EXPECT_FLOAT_EQ (h->viewYaw, 0.9f);
    EXPECT_FLOAT_EQ (h->viewElevation, 1.2f);
    EXPECT_TRUE (h->topViewToggle.getToggleState());
    EXPECT_TRUE (h->snapToggle.getToggleState());
    EXPECT_EQ (h->venueBox.getSelectedId(), 3);
}

TEST (TrackPresets, RootTagIsComparedWithoutLetterCase)
{
    TemporaryFolder folder;
    EditorHarness source;
    source.setParameter (param::wet, 0.8f);
    const auto saved = folder.file ("a.velmora");
    savePreset (source, saved);

    const auto lowered = folder.file ("lowered.velmora");
    lowered.replaceWithText (saved.loadFileAsString().replace ("VelmoraState", "velmoraSTATE"));
    const auto other = folder.file ("other.velmora");
    other.replaceWithText (saved.loadFileAsString().replace ("VelmoraState", "VelmoraStates"));

    EditorHarness h;
    loadPreset (h, other);
    EXPECT_NEAR (h.parameter (param::wet), 0.35f, 1.0e-5f);
    loadPreset (h, lowered);
    EXPECT_NEAR (h.parameter (param::wet), 0.8f, 1.0e-5f);
}

TEST (TrackPresets, FilesThatAreNotPresetsChangeNothing)
{
    TemporaryFolder folder;
    std::vector<juce::File> files;

    files.push_back (juce::File());                   // cancelled
    files.push_back (folder.file ("missing.velmora"));
    files.push_back (folder.file ("broken.velmora"));
    files.back().replaceWithText ("<?xml version=\"1.0\"?><VelmoraState wet=\"0.9\"><PARAM id=\"wet\" value=\"0.9\"");
    files.push_back (folder.file ("text.velmora"));
    files.back().replaceWithText ("wet = 0.9");

    // Deeply nested text would overflow the parser's stack; half a multi-byte
    // character at the end would make it read past the text.
    files.push_back (folder.file ("deep.velmora"));
    {
        juce::String deep ("<VelmoraState><PARAM id=\"wet\" value=\"0.9\"/>");
        juce::MemoryOutputStream nested;
        nested << deep;
        for (int i = 0; i < 300000; ++i)
            nested << "<a>";
        files.back().replaceWithData (nested.getData(), nested.getDataSize());
    }
    files.push_back (folder.file ("cut.velmora"));
    {
        const char text[] = "<VelmoraState><PARAM id=\"wet\" value=\"0.9\"/></VelmoraState>\xd0";
        files.back().replaceWithData (text, sizeof (text) - 1);
    }

    EditorHarness h;
    const auto layout = h->stageTree;
    for (const auto& file : files)
    {
        loadPreset (h, file);
        EXPECT_NEAR (h.parameter (param::wet), 0.35f, 1.0e-5f) << file.getFileName();
        EXPECT_EQ (h->stageTree, layout) << file.getFileName();
    }
}

// Opening a pipe blocks until a writer comes, and none ever does: a preset
// path that is one, links to one or becomes one between a look at the path
// and the open is ignored, and the load returns.
TEST (TrackPresets, PathsThatAreNotRegularFilesAreIgnoredWithoutBlocking)
{
    TemporaryFolder folder;
    const auto preset = folder.file ("preset.velmora");
    ASSERT_TRUE (preset.replaceWithText ("<VelmoraState><PARAM id=\"wet\" value=\"0.9\"/></VelmoraState>"));
    const auto pipe = folder.file ("pipe.velmora");
    ASSERT_EQ (mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
    const auto linkToPipe = folder.file ("link.velmora");
    ASSERT_TRUE (pipe.createSymbolicLink (linkToPipe, true));

    EditorHarness h;
    for (const auto& file : { pipe, linkToPipe })
    {
        finishWithin (kHostileInputDeadline, file.getFileName().toStdString(), [&] { loadPreset (h, file); });
        EXPECT_NEAR (h.parameter (param::wet), 0.35f, 1.0e-5f) << file.getFileName();
    }

    // Until each outcome has come often enough to show the link switching under the loads.
    SwitchingLink link (folder.file ("switching.velmora"), preset, pipe);
    int taken = 0, ignored = 0;
    for (int i = 0; i < 20000 && (i < 1000 || taken < 10 || ignored < 10); ++i)
    {
        h.setParameter (param::wet, 0.35f);
        finishWithin (kHostileInputDeadline, "load " + std::to_string (i), [&] { loadPreset (h, link.file()); });
        (std::abs (h.parameter (param::wet) - 0.9f) < 1.0e-5f ? taken : ignored)++;
    }
    EXPECT_GE (taken, 10);
    EXPECT_GE (ignored, 10);
}

// A preset file gets the same checks as a host's state: a refused one changes
// nothing, the rest are cut to what the editor itself makes.
TEST (TrackPresets, HostilePresetsAreRefusedOrHeldToLimits)
{
    TemporaryFolder folder;
    EditorHarness h;
    const auto file = folder.file ("hostile.velmora");
    for (const auto& c : hostileXmlCases())
    {
        SCOPED_TRACE (c.what);
        ASSERT_TRUE (file.replaceWithData (c.text.data(), c.text.size()));
        const auto before = observe (h.processor);
        const auto layoutBefore = h->stageTree;

        finishWithin (kHostileInputDeadline, c.what, [&] { loadPreset (h, file); });

        if (c.outcome == HostileOutcome::refused)
        {
            EXPECT_TRUE (observe (h.processor) == before);
            EXPECT_EQ (h->stageTree, layoutBefore);
            continue;
        }
        const auto used = observe (h.processor);
        expectHeldToLimits (h.processor, used);
        EXPECT_NEAR (used.values[(size_t) param::wet], 0.9f, 1.0e-6f);
        EXPECT_LE (h->stageTree.getNumChildren(), kMaxLayoutRows);
    }
}

// A preset the editor saved, mutated where its structure is (fixed seed,
// bounded count): each load is refused without a trace or taken within the
// limits, with the stage layout the editor shows cut to them as well, and the
// preset then saved comes back: a fresh instance with its editor loads it and
// saves it again byte for byte.
TEST (TrackPresets, MutatedPresetsAreRefusedOrHeldToLimits)
{
    constexpr int kPresetCases = 5000 / kMutationRunShare;
    TemporaryFolder folder;
    EditorHarness h;
    const auto saved = folder.file ("saved.velmora");
    savePreset (h, saved);
    const auto base = saved.loadFileAsString().toStdString();
    ASSERT_FALSE (base.empty());

    // A save over an existing file asks first and, with no editor on screen,
    // writes nothing: each save goes to a file that is not there.
    const auto saveAnew = [] (EditorHarness& harness, const juce::File& to)
    {
        to.deleteFile();
        savePreset (harness, to);
        return to.loadFileAsString();
    };

    // The round trips go through one second instance with its editor, brought
    // back between presets to what it saved when new (a new one per preset
    // costs ten times the round trip), which is checked each time.
    EditorHarness fresh;
    const auto freshAsNew = folder.file ("fresh-as-new.velmora");
    const auto freshNewText = saveAnew (fresh, freshAsNew);

    std::mt19937 random (20270322u);
    const auto file = folder.file ("mutated.velmora");
    const auto resaved = folder.file ("resaved.velmora");
    const auto resavedAgain = folder.file ("resaved-again.velmora");
    const auto freshAgain = folder.file ("fresh-again.velmora");
    std::set<juce::String> roundTripped;
    int changed = 0;
    for (int i = 0; i < kPresetCases && ! ::testing::Test::HasFailure(); ++i)
    {
        const auto text = mutateXml (base, random);
        SCOPED_TRACE ("preset case " + std::to_string (i));
        file.deleteFile();
        ASSERT_TRUE (text.empty() ? file.create().wasOk() : file.replaceWithData (text.data(), text.size()));
        const auto before = observe (h.processor);

        finishWithin (kHostileInputDeadline, "preset case " + std::to_string (i), [&] { loadPreset (h, file); });

        const auto after = observe (h.processor);
        if (after == before)
            continue;
        ++changed;
        expectHeldToLimits (h.processor, after);
        EXPECT_LE (h->stageTree.getNumChildren(), kMaxLayoutRows);

        // Many mutations leave the same preset behind: each one is checked once.
        const auto resavedText = saveAnew (h, resaved);
        if (! roundTripped.insert (resavedText).second)
            continue;
        loadPreset (fresh, resaved);
        ASSERT_EQ (saveAnew (fresh, resavedAgain), resavedText);
        loadPreset (fresh, freshAsNew);
        ASSERT_EQ (saveAnew (fresh, freshAgain), freshNewText) << "the second instance is not back to what it held new";
    }
    std::cout << "[ mutation ] " << kPresetCases << " presets, " << changed << " changed the instance, "
              << roundTripped.size() << " different presets saved\n";
}

TEST (TrackPresets, PresetWithoutStageLayoutGetsTheDefaultOrchestra)
{
    TemporaryFolder folder;
    EditorHarness source;
    source.setParameter (param::x, 0.3f);
    const auto file = folder.file ("bare.velmora");
    savePreset (source, file);
    auto xml = juce::parseXML (file);
    ASSERT_NE (xml, nullptr);
    xml->removeChildElement (xml->getChildByName ("StageLayout"), true);
    xml->writeTo (file);

    EditorHarness h;
    h.row (0).setProperty ("name", "Renamed", nullptr);
    loadPreset (h, file);
    ASSERT_EQ (h->stageTree.getNumChildren(), 12);
    EXPECT_EQ (h.row (0).getProperty ("name").toString(), "Violins I");
    EXPECT_EQ (h->findAssignedIndex(), 0);
    EXPECT_NEAR ((double) h.row (0).getProperty ("x"), 0.3, 1.0e-5);
}

// In DAW mode the inspector edits the selected instance: loading a preset
// leaves the selection on the instance it was on.
TEST (TrackPresets, LoadInDawModeKeepsTheSelectedInstance)
{
    TemporaryFolder folder;
    const auto file = folder.file ("daw.velmora");
    {
        EditorHarness source;
        source.setParameter (param::width, 0.2f);
        savePreset (source, file);
    }

    VelmoraProcessor other;
    EditorHarness h (true);
    ASSERT_EQ (h->stageTree.getNumChildren(), 2);
    for (const int row : { 0, 1 })
    {
        SCOPED_TRACE ("row " + std::to_string (row));
        h->sourceList.selectRow (row);
        ASSERT_EQ (h->selectedRow, row);
        const auto selectedId = h.row (row)["id"].toString();

        loadPreset (h, file);
        EXPECT_EQ (h->stageTree.getType().toString(), "LiveScene");
        EXPECT_EQ (h->stageTree.getNumChildren(), 2);
        EXPECT_EQ (h->selectedRow, row);
        EXPECT_EQ (h.row (h->selectedRow)["id"].toString(), selectedId);
        EXPECT_NEAR (h.parameter (param::width), 0.2f, 1.0e-5f);
    }
}

TEST (TrackPresets, CompletionsDoNothingOnceTheEditorIsGone)
{
    TemporaryFolder folder;
    const auto file = folder.file ("late.velmora");
    {
        EditorHarness source;
        source.setParameter (param::wet, 0.8f);
        savePreset (source, file);
    }

    VelmoraProcessor processor;
    auto editor = std::make_unique<VelmoraEditor> (processor);
    const auto pointer = safe (*editor);
    editor.reset();

    VelmoraEditor::readTrackPreset (pointer, file);
    VelmoraEditor::writeTrackPreset (pointer, folder.file ("never.velmora"));
    VelmoraEditor::applyChosenImpulseResponse (pointer, file);
    EXPECT_NEAR (processor.getRawParameter (param::wet), 0.35f, 1.0e-5f);
    EXPECT_FALSE (folder.file ("never.velmora").exists());
    EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr);
}

TEST (TrackPresets, ImpulseResponseErrorsAreShownInAnAlert)
{
    TemporaryFolder folder;
    const auto stereoFile = folder.file ("three.wav");
    ASSERT_TRUE (writeAudioFile (stereoFile, AudioFileKind::wav16, 3, 4800, 48000.0));

    struct Case { juce::File file; bool surround; const char* message; };
    const Case cases[] {
        { folder.file ("nowhere.wav"), false, "IR file is missing" },
        { stereoFile, false, "Use a mono or stereo WAV/AIFF impulse" },
        { folder.file ("nowhere.wav"), true,
          "Imported mono/stereo IR currently requires stereo output; use the algorithmic room for HOA/surround output" },
    };
    for (const auto& c : cases)
    {
        EditorHarness h;
        if (c.surround)
        {
            juce::AudioProcessor::BusesLayout layout;
            layout.inputBuses.add (juce::AudioChannelSet::stereo());
            layout.outputBuses.add (juce::AudioChannelSet::create5point1());
            ASSERT_TRUE (h.processor.setBusesLayout (layout));
        }

        VelmoraEditor::applyChosenImpulseResponse (safe (*h), c.file);
        auto alert = takeAlert();
        ASSERT_NE (alert, nullptr) << c.message;
        EXPECT_EQ (alert->getName(), "Impulse response");
        EXPECT_EQ (alert->getDescription(), juce::String ("Impulse response. ") + c.message);
        EXPECT_EQ (alert->getNumButtons(), 1);
        alert.reset();

        EXPECT_EQ (h->loadIrButton.getButtonText(), "Load IR");
        EXPECT_EQ (h.parameter (param::useIR), 0.0f);
        EXPECT_FALSE (h.processor.parameters.state.hasProperty ("impulsePath"));
    }
}

TEST (TrackPresets, LoadedImpulseResponseMarksTheButtonForGood)
{
    TemporaryFolder folder;
    const auto file = folder.file ("hall.wav");
    ASSERT_TRUE (writeAudioFile (file, AudioFileKind::wav16, 2, 4800, 48000.0));

    EditorHarness h;
    VelmoraEditor::applyChosenImpulseResponse (safe (*h), juce::File()); // cancelled
    EXPECT_EQ (h->loadIrButton.getButtonText(), "Load IR");

    VelmoraEditor::applyChosenImpulseResponse (safe (*h), file);
    EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr);
    EXPECT_EQ (h->loadIrButton.getButtonText(), "IR loaded");
    EXPECT_EQ (h.parameter (param::useIR), 1.0f);
    EXPECT_EQ (h.processor.parameters.state.getProperty ("impulsePath").toString(), file.getFullPathName());

    h.setParameter (param::useIR, 0.0f);
    EXPECT_EQ (h->loadIrButton.getButtonText(), "IR loaded");
}

// An editor opened again shows the response its instance has loaded, and
// only one that was loaded: a saved path whose file is gone is not one.
TEST (TrackPresets, ReopenedEditorShowsTheLoadedResponse)
{
    TemporaryFolder folder;
    const auto file = folder.file ("hall.wav");
    ASSERT_TRUE (writeAudioFile (file, AudioFileKind::wav16, 2, 4800, 48000.0));

    EditorHarness h;
    EXPECT_EQ (h->loadIrButton.getButtonText(), "Load IR");
    ASSERT_EQ (h.processor.loadImpulseResponse (file, true), juce::String());
    h.editor = std::make_unique<VelmoraEditor> (h.processor);
    EXPECT_EQ (h->loadIrButton.getButtonText(), "IR loaded");

    juce::MemoryBlock saved;
    h.processor.getStateInformation (saved);
    ASSERT_TRUE (file.deleteFile());
    EditorHarness reopened;
    reopened.processor.setStateInformation (saved.getData(), (int) saved.getSize());
    reopened.editor = std::make_unique<VelmoraEditor> (reopened.processor);
    EXPECT_EQ (reopened->loadIrButton.getButtonText(), "Load IR");
}

// A preset or a host's state that names no response, or one that is gone,
// leaves none loaded, and the button says so at once; one that names a
// response that loads shows it.
TEST (TrackPresets, ButtonFollowsTheResponseAStateBrings)
{
    TemporaryFolder folder;
    const auto hall = folder.file ("hall.wav");
    ASSERT_TRUE (writeAudioFile (hall, AudioFileKind::wav16, 2, 4800, 48000.0));

    enum class Road { preset, hostState };
    struct Case { const char* what; Road road; juce::String path; const char* button; };
    const Case cases[] {
        { "preset without response",     Road::preset,    "",                                      "Load IR" },
        { "preset whose response is gone", Road::preset,  folder.file ("gone.wav").getFullPathName(), "Load IR" },
        { "preset with its response",    Road::preset,    hall.getFullPathName(),                  "IR loaded" },
        { "host state without response", Road::hostState, "",                                      "Load IR" },
        { "host state with its response", Road::hostState, hall.getFullPathName(),                "IR loaded" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto preset = folder.file ("other.velmora");
        preset.deleteFile(); // saving over it would ask first
        {
            EditorHarness other;
            other.processor.parameters.state.setProperty ("impulsePath", c.path, nullptr);
            savePreset (other, preset);
        }

        EditorHarness h;
        VelmoraEditor::applyChosenImpulseResponse (safe (*h), folder.file ("hall.wav"));
        ASSERT_EQ (h->loadIrButton.getButtonText(), "IR loaded");
        if (c.road == Road::preset)
        {
            loadPreset (h, preset);
        }
        else
        {
            const auto text = preset.loadFileAsString().toStdString();
            const auto blob = containerOf (text);
            h.processor.setStateInformation (blob.getData(), (int) blob.getSize());
            h->timerCallback();
        }
        EXPECT_EQ (h->loadIrButton.getButtonText(), c.button);
        EXPECT_EQ (h.processor.hasLoadedImpulseResponse(), juce::String (c.button) == "IR loaded");
    }
}

// Each kind of file chooser starts where that kind was last chosen in this
// process, else in the user's documents; saving suggests the row's name.
TEST (TrackPresets, ChoosersStartWhereTheirKindWasLastChosen)
{
    TemporaryFolder presets, responses;
    const auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    const auto response = responses.file ("hall.wav");
    ASSERT_TRUE (writeAudioFile (response, AudioFileKind::wav16, 2, 4800, 48000.0));

    EditorHarness h;
    savePreset (h, presets.file ("strings.velmora"));
    VelmoraEditor::applyChosenImpulseResponse (safe (*h), response);
    EXPECT_EQ (VelmoraEditor::chooserStart (VelmoraEditor::FileKind::preset), presets.folder);
    EXPECT_EQ (VelmoraEditor::chooserStart (VelmoraEditor::FileKind::response), responses.folder);
    EXPECT_EQ (VelmoraEditor::chooserStart (VelmoraEditor::FileKind::preset, "Violins I"), presets.file ("Violins I"));

    savePreset (h, juce::File()); // a cancelled dialog changes nothing
    EXPECT_EQ (VelmoraEditor::chooserStart (VelmoraEditor::FileKind::preset), presets.folder);

    ASSERT_TRUE (responses.folder.deleteRecursively());
    EXPECT_EQ (VelmoraEditor::chooserStart (VelmoraEditor::FileKind::response),
               documents.isDirectory() ? documents : juce::File::getSpecialLocation (juce::File::userHomeDirectory));
}

#if JUCE_LINUX
// An account without a documents folder: the choosers start in its home,
// where saving works, and in the documents folder once there is one.
TEST (TrackPresets, ChoosersStartAtHomeWithoutADocumentsFolder)
{
    TemporaryFolder home;
    const auto previousHome = juce::SystemStats::getEnvironmentVariable ("HOME", {});
    ::setenv ("HOME", home.folder.getFullPathName().toRawUTF8(), 1);

    const auto start = [] { return VelmoraEditor::chooserStart (VelmoraEditor::FileKind::response); };
    EXPECT_EQ (start(), home.folder);
    EXPECT_EQ (VelmoraEditor::chooserStart (VelmoraEditor::FileKind::response, "Violins I"), home.file ("Violins I"));
    ASSERT_TRUE (home.file ("Documents").createDirectory());
    EXPECT_EQ (start(), home.file ("Documents"));

    ::setenv ("HOME", previousHome.toRawUTF8(), 1);
}
#endif

// Every kind of file the loader takes is offered by the "Load IR" dialog.
TEST (TrackPresets, ImpulseResponseDialogOffersEveryFormatTheLoaderTakes)
{
    TemporaryFolder folder;
    const std::pair<AudioFileKind, const char*> kinds[] {
        { AudioFileKind::wav16, "hall.wav" },    { AudioFileKind::aiff24, "hall.aif" },
        { AudioFileKind::aiff24, "hall.aiff" },  { AudioFileKind::flac24, "hall.flac" },
        { AudioFileKind::oggVorbis, "hall.ogg" },
    };
    // The framework's FLAC reader left-shifts negative samples, which the
    // undefined-behaviour sanitizer stops on: the files hold positive ones only.
    const SampleFunction positiveClick = [] (int c, int i) { return std::abs (decayingClick (c, i)); };
    const juce::WildcardFileFilter offered (VelmoraEditor::impulseResponsePatterns, {}, {});
    for (const auto& [kind, name] : kinds)
    {
        SCOPED_TRACE (name);
        const auto file = folder.file (name);
        ASSERT_TRUE (writeAudioFile (file, kind, 2, 4800, 48000.0, positiveClick));

        EditorHarness h;
        VelmoraEditor::applyChosenImpulseResponse (safe (*h), file);
        EXPECT_EQ (h->loadIrButton.getButtonText(), "IR loaded");
        EXPECT_TRUE (offered.isFileSuitable (file));
    }
    EXPECT_FALSE (offered.isFileSuitable (folder.file ("hall.velmora")));
}
