#include "editor/OnScreen.h"
#include "editor/VelmoraEditor.h"
#include "engine/RegularFile.h"
#include "engine/StateBlob.h"
#include "engine/UntrustedXml.h"


namespace velmora
{

namespace
{
constexpr auto kPresetExtension = "velmora";
constexpr auto kPresetPattern = "*.velmora";

#if JUCE_WINDOWS
// The save dialog must hand back the name as typed, for writeTrackPreset to
// apply the extension rule: Wine's appends the first pattern's extension to
// any other ("mytrack.txt.velmora") unless that pattern is a wildcard, and
// Windows' appends a default one, which the framework sets only for a single
// pattern. Both patterns list the same files.
constexpr auto kSavePattern = "*.*;*.velmora";
#else
constexpr auto kSavePattern = kPresetPattern;
#endif

// Where each kind of file was last chosen in this process. Message thread only.
juce::File& lastFolder (VelmoraEditor::FileKind kind)
{
    static juce::File folders[2];
    return folders[kind == VelmoraEditor::FileKind::preset ? 0 : 1];
}

void rememberFolder (VelmoraEditor::FileKind kind, const juce::File& chosen)
{
    if (chosen != juce::File())
        lastFolder (kind) = chosen.getParentDirectory();
}

// A preset file comes from anywhere: its text goes to the processor in the
// container a host's state comes in, so it passes exactly the same checks and
// is never parsed and written back here (the framework's writer crashes on
// some documents its parser accepts). Empty when the file cannot be read.
juce::MemoryBlock readPresetAsStateBlob (const juce::File& file)
{
    // Room for a byte-order mark in front of the longest text we parse.
    juce::MemoryBlock fileBytes;
    if (readRegularFile (file, kMaxXmlBytes + 3, fileBytes) != FileReadResult::read || fileBytes.isEmpty())
        return {};

    auto text = static_cast<const char*> (fileBytes.getData());
    auto textSize = fileBytes.getSize();

    // Editors on some systems add a UTF-8 byte-order mark when saving.
    if (textSize >= 3 && (juce::uint8) text[0] == 0xef && (juce::uint8) text[1] == 0xbb && (juce::uint8) text[2] == 0xbf)
    {
        text += 3;
        textSize -= 3;
    }

    return wrapStateText (text, textSize);
}

// Writes the instance's whole state; a failure is shown, never passed over.
void writePresetFile (VelmoraEditor& editor, const juce::File& target)
{
    const auto xml = editor.processor.copyPresetState().createXml();
    if (xml != nullptr && xml->writeTo (target))
        return;

    juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "Save track",
                                            "The track preset could not be saved to "
                                                + target.getFullPathName() + ".");
}

void launchChooser (VelmoraEditor& editor, const juce::String& title, const juce::File& start, const juce::String& pattern,
                    int flags, void (*completion) (const juce::Component::SafePointer<juce::Component>&, const juce::File&))
{
    // The new chooser replaces (and so closes) any dialog still open.
    editor.fileChooser = std::make_unique<juce::FileChooser> (title, start, pattern, true, false, nullptr);

    juce::Component::SafePointer<juce::Component> safeEditor (&editor);
    editor.fileChooser->launchAsync (flags, [safeEditor, completion] (const juce::FileChooser& chooser)
    {
        completion (safeEditor, chooser.getResult());
    });
}
} // namespace

namespace
{
// The file types a name typed in the save dialog may end in out of habit: the
// preset's own, text, and the audio files and other plug-in presets a user
// keeps beside presets. Only these count as an extension; any other text
// after a dot is part of a name ("Vln. I", "Violins 1.2", "Cl.Bb").
constexpr const char* kTypedExtensions[] = { kPresetExtension, "xml", "txt", "wav", "aif", "aiff", "flac", "ogg",
                                             "vstpreset", "fxp" };

// The extension of a file name (without its dot) when it is one of the file
// types above and something comes before it; else empty.
juce::String typedExtensionOf (const juce::String& fileName)
{
    const auto dot = fileName.lastIndexOfChar ('.');
    if (dot <= 0)
        return {};
    const auto extension = fileName.substring (dot + 1);
    for (const auto* known : kTypedExtensions)
        if (extension.equalsIgnoreCase (known))
            return extension;
    return {};
}

// What no file name holds on Windows or Linux.
bool isForbiddenInFileName (juce::juce_wchar c)
{
    return c < 0x20 || c == 0x7f || juce::String ("/\\:*?\"<>|").containsChar (c);
}

// The length of the device name Windows keeps (CON, PRN, AUX, NUL, COM0-9,
// LPT0-9, the superscripts counting as digits) that a file name holds alone or
// before an extension, spaces after it allowed ("aux", "NUL.txt", "Aux. Perc");
// else 0. Windows opens the device for such a name, never a file.
int windowsDeviceNameLength (const juce::String& fileName)
{
    const auto stem = fileName.upToFirstOccurrenceOf (".", false, false).trimCharactersAtEnd (" ");
    for (const auto* device : { "CON", "PRN", "AUX", "NUL" })
        if (stem.equalsIgnoreCase (device))
            return stem.length();

    if (stem.length() != 4 || ! (stem.startsWithIgnoreCase ("COM") || stem.startsWithIgnoreCase ("LPT")))
        return 0;
    const auto digit = stem.getLastCharacter();
    return (digit >= '0' && digit <= '9') || digit == 0xb9 || digit == 0xb2 || digit == 0xb3 ? 4 : 0;
}

// The longest file name the file systems we save to take is 255 bytes
// (UTF-8 on Linux; UTF-16 units on Windows, never more than UTF-8's bytes).
constexpr size_t kMaxFileNameBytes = 255;
} // namespace

juce::File VelmoraEditor::presetFileFor (const juce::File& chosen)
{
    const auto name = chosen.getFileName();
    const auto extension = typedExtensionOf (name);
    const auto stem = extension.isEmpty() ? name : name.dropLastCharacters (extension.length() + 1);
    return chosen.getSiblingFile (stem + "." + kPresetExtension);
}

juce::String VelmoraEditor::presetFileNameFor (const juce::String& rowName)
{
    juce::String name;
    for (const auto c : rowName.trim())
        name += isForbiddenInFileName (c) ? juce::juce_wchar ('-') : c;
    if (name.isEmpty())
        return {};

    // A name that ends in the preset extension already does not get it twice.
    const auto extension = juce::String (".") + kPresetExtension;
    if (typedExtensionOf (name).equalsIgnoreCase (kPresetExtension))
        name = name.dropLastCharacters (extension.length());

    // Presets travel between systems: a name Windows keeps for a device gets
    // a "-" after it, on every system, so that the file can be copied there.
    if (const auto device = windowsDeviceNameLength (name); device > 0)
        name = name.substring (0, device) + "-" + name.substring (device);

    // A name too long for a file keeps as many whole characters as fit.
    while (name.getNumBytesAsUTF8() + extension.getNumBytesAsUTF8() > kMaxFileNameBytes)
        name = name.dropLastCharacters (1);
    return name + extension;
}

juce::File VelmoraEditor::chooserStart (FileKind kind, const juce::String& suggestedName)
{
    auto folder = lastFolder (kind);
    if (! folder.isDirectory())
        folder = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    // A new or minimal account may have no documents folder; saving there
    // would fail, so the home folder stands in.
    if (! folder.isDirectory())
        folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    return suggestedName.isEmpty() ? folder : folder.getChildFile (suggestedName);
}

void VelmoraEditor::saveTrackPreset()
{
    // The row's whole name with the preset extension, which writeTrackPreset
    // keeps as it is. The dialog asks nothing about replacing a file: it could
    // only ask about the name it shows, and Wine's, once told "No", still hands
    // that file back as chosen when the dialog is then cancelled. writeTrackPreset asks.
    launchChooser (*this, "Save current track preset",
                   chooserStart (FileKind::preset, presetFileNameFor (stageTree.getChild (selectedRow)["name"].toString())),
                   kSavePattern,
                   juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles,
                   &VelmoraEditor::writeTrackPreset);
}

void VelmoraEditor::loadTrackPreset()
{
    launchChooser (*this, "Load current track preset", chooserStart (FileKind::preset), kPresetPattern,
                   juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                   &VelmoraEditor::readTrackPreset);
}

void VelmoraEditor::chooseImpulseResponse()
{
    launchChooser (*this, "Load your WAV / AIFF room impulse", chooserStart (FileKind::response), impulseResponsePatterns,
                   juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                   &VelmoraEditor::applyChosenImpulseResponse);
}

void VelmoraEditor::writeTrackPreset (const juce::Component::SafePointer<juce::Component>& safeEditor, const juce::File& result)
{
    auto* editor = editorFromSafePointer (safeEditor);
    if (editor == nullptr)
        return;

    // The registry's name, colour and artwork go into the state tree, here on
    // the message thread, even when the dialog was cancelled.
    editor->processor.copyRegistryTrack (editor->processor.parameters.state);

    if (result == juce::File())
        return;
    rememberFolder (FileKind::preset, result);

    const auto target = presetFileFor (result);
    if (! target.existsAsFile())
    {
        writePresetFile (*editor, target);
        return;
    }

    // A file is replaced only on an answer given in sight of the editor that
    // asked; a new question replaces an open one.
    editor->dismissReplaceQuestion();
    if (! isOnScreen (*editor))
        return;

    juce::AlertWindow::showAsync (juce::MessageBoxOptions()
                                      .withIconType (juce::MessageBoxIconType::QuestionIcon)
                                      .withTitle ("Save track")
                                      .withMessage ("\"" + target.getFileName() + "\" already exists in "
                                                    + target.getParentDirectory().getFullPathName()
                                                    + ". Replace it?")
                                      .withButton ("OK")
                                      .withButton ("Cancel"),
                                  [safeEditor, target] (int button)
                                  {
                                      auto* owner = editorFromSafePointer (safeEditor);
                                      if (owner != nullptr && button == 1 && isOnScreen (*owner))
                                          writePresetFile (*owner, target);
                                  });
    editor->replaceQuestion = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
}

void VelmoraEditor::readTrackPreset (const juce::Component::SafePointer<juce::Component>& safeEditor, const juce::File& result)
{
    auto* editor = editorFromSafePointer (safeEditor);
    if (editor == nullptr || result == juce::File())
        return;
    rememberFolder (FileKind::preset, result);

    const auto state = readPresetAsStateBlob (result);
    if (state.isEmpty())
        return;

    // In DAW mode the inspector edits the selected instance: it stays selected.
    const auto liveSelection = editor->liveView ? editor->stageTree.getChild (editor->selectedRow)["id"].toString()
                                                : juce::String();

    if (! editor->processor.restoreState (state.getData(), (int) state.getSize(), VelmoraProcessor::StateOrigin::preset))
        return;

    editor->showImpulseResponseState();
    editor->loadStageLayout();
    if (! editor->liveView)
        return;
    editor->rebuildLiveScene();
    for (int row = 0; row < editor->stageTree.getNumChildren(); ++row)
        if (editor->stageTree.getChild (row)["id"].toString() == liveSelection)
            editor->sourceList.selectRow (row);
}

void VelmoraEditor::applyChosenImpulseResponse (const juce::Component::SafePointer<juce::Component>& safeEditor,
                                                const juce::File& result)
{
    auto* editor = editorFromSafePointer (safeEditor);
    if (editor == nullptr || result == juce::File())
        return;
    rememberFolder (FileKind::response, result);

    const auto error = editor->processor.loadImpulseResponse (result, true);
    if (error.isNotEmpty())
    {
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "Impulse response", error);
        return;
    }

    editor->showImpulseResponseState();
}

void VelmoraEditor::showImpulseResponseState()
{
    loadIrButton.setButtonText (processor.hasLoadedImpulseResponse() ? "IR loaded" : "Load IR");
}

} // namespace velmora
