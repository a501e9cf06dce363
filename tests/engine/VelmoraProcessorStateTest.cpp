/*
 * Checks how VelmoraProcessor saves and restores its state: parameters, track name, colour and
 * artwork held in the shared InstanceRegistry, the impulse response path, and free-form editor
 * properties and child trees. The helpers at the top convert between a processor, a JUCE binary
 * blob and an editable XmlElement. Most tests save another instance, edit the XML, wrap it again
 * and restore it. Other tests hand-build blobs the framework would never write, and expect them to
 * be refused with nothing changed. The registry is one process-wide object, so instances are found
 * by id rather than by slot.
 */
#include "ImpulseFiles.h"
#include "ProcessorIrTestHelpers.h"
#include "ProcessorTestHelpers.h"
#include "registry/InstanceRegistry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <optional>
#include <random>

using namespace velmora;
using namespace velmora::test;

namespace
{

// Returns null if the blob is not the framework's header followed by parseable XML, which
// getXmlFromBinary checks.
std::unique_ptr<juce::XmlElement> savedXml (VelmoraProcessor& processor)
{
    const auto blob = saveState (processor);
    return juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
}

juce::MemoryBlock blobOf (const juce::XmlElement& xml)
{
    // copyXmlToBinary writes a 4-byte magic word, a 4-byte text length, the UTF-8 text and a zero
    // byte. An edited XML can then go straight back into setStateInformation.
    juce::MemoryBlock blob;
    juce::AudioProcessor::copyXmlToBinary (xml, blob);
    return blob;
}

juce::XmlElement& parameterElement (juce::XmlElement& state, const char* id)
{
    // Linear search of the PARAM children by their id attribute.
    for (auto* child : state.getChildWithTagNameIterator ("PARAM"))
        if (child->getStringAttribute ("id") == id)
            return *child;
    // Records a non-fatal failure and returns the root, so the caller's setAttribute still runs
    // (on the root) and the test fails instead of crashing.
    ADD_FAILURE() << "no PARAM " << id;
    return state;
}

std::optional<TrackInfo> registryInfo (const VelmoraProcessor& processor)
{
    // The instance's group is not known here, so every group from 1 to 16 is scanned. The result
    // is nullopt when the instance holds no registry slot.
    for (int group = 1; group <= 16; ++group)
        for (const auto& info : InstanceRegistry::get().snapshotGroup (group))
            if (info.id == processor.getInstanceId().toStdString())
                return info;
    return std::nullopt;
}

std::array<float, kNumParameters> rawValues (const VelmoraProcessor& processor)
{
    std::array<float, kNumParameters> values {};
    // Copies each raw parameter value by its table index.
    for (int i = 0; i < kNumParameters; ++i)
        values[(size_t) i] = processor.getRawParameter (i);
    return values;
}

// A value away from the default that the parameter can hold exactly.
float nonDefaultValue (const ParameterSpec& spec)
{
    // Stepped parameters take an end of their range, so the value sits on a step. Group (1 to 16,
    // default 1) gets 16; a parameter whose default is its maximum gets its minimum.
    if (spec.step > 0.0f)
        return spec.defaultValue == spec.maximum ? spec.minimum : spec.maximum;
    // Continuous parameters take the point 13/16 of the way up; 0.8125 is 13/16, which a float
    // holds exactly.
    return spec.minimum + (spec.maximum - spec.minimum) * 0.8125f;
}

struct ProcessorState : ::testing::Test
{
    // Members are destroyed in reverse order, so the processor goes before the temporary folder it
    // may have read a response from.
    TemporaryFolder temp;
    VelmoraProcessor processor;

    juce::File writeResponse (const juce::String& name)
    {
        const auto file = temp.file (name);
        // EXPECT rather than ASSERT: gtest's ASSERT needs a function returning void.
        EXPECT_TRUE (writeAudioFile (file, AudioFileKind::wav16, 2, 4800, 48000.0));
        return file;
    }

    // A saved state of another instance, as XML, ready to be edited.
    std::unique_ptr<juce::XmlElement> stateFromOtherInstance()
    {
        VelmoraProcessor other;
        // The temporary leaves the registry when it goes out of scope, but its saved XML keeps the
        // full layout of a real state.
        return savedXml (other);
    }
};

TEST_F (ProcessorState, RoundTripRestoresEverythingButTheInstanceId)
{
    // Every parameter is moved off its default, so any value the restore drops or resets shows up.
    for (int i = 0; i < kNumParameters; ++i)
        processor.setParameterByIndex (i, nonDefaultValue (ParameterTable[(size_t) i]));

    const auto id = processor.getInstanceId().toStdString();
    // Track name, colour and artwork live in the registry, not the tree, so saving must pull them
    // in and restoring must push them back.
    InstanceRegistry::get().setTrackNameAndColour (id, "Violins I", 0xff336699u);
    InstanceRegistry::get().setArtwork (id, 7);

    const auto response = writeResponse ("hall.wav");
    // An empty String means the load succeeded; anything else is the error text, printed by the
    // assertion.
    ASSERT_EQ (processor.loadImpulseResponse (response, true), juce::String());

    auto& state = processor.parameters.state;
    // Properties and children the processor does not know of must survive the round trip
    // unchanged.
    state.setProperty ("cameraYaw", 0.75, nullptr);
    juce::ValueTree layout ("StageLayout");
    layout.appendChild (juce::ValueTree ("Instrument").setProperty ("name", "Harp", nullptr), nullptr);
    state.appendChild (layout, nullptr);

    const auto blob = saveState (processor);

    VelmoraProcessor restored;
    // The log is attached before the restore, so any gesture the restore makes on useIR is
    // counted.
    HostParameterLog host (restored, param::useIR);
    restore (restored, blob);

    for (int i = 0; i < kNumParameters; ++i)
        EXPECT_EQ (restored.getRawParameter (i), nonDefaultValue (ParameterTable[(size_t) i])) << ParameterTable[(size_t) i].id;

    const auto info = registryInfo (restored);
    ASSERT_TRUE (info.has_value());
    EXPECT_EQ (info->trackName, "Violins I");
    EXPECT_EQ (info->colour, 0xff336699u);
    EXPECT_EQ (info->artwork, 7);

    const auto& restoredState = restored.parameters.state;
    EXPECT_EQ (restoredState.getProperty ("trackName").toString(), "Violins I");
    // The colour is saved as eight lowercase hex digits, alpha first, with no prefix.
    EXPECT_EQ (restoredState.getProperty ("trackColour").toString(), "ff336699");
    EXPECT_EQ ((int) restoredState.getProperty ("instrumentArtwork"), 7);
    EXPECT_EQ (impulsePathOf (restored), response.getFullPathName());
    EXPECT_EQ ((double) restoredState.getProperty ("cameraYaw"), 0.75);
    EXPECT_EQ (restoredState.getChildWithName ("StageLayout").getChild (0).getProperty ("name").toString(), "Harp");

    // The response is reloaded and "useIR" keeps its saved value without a gesture.
    EXPECT_EQ (restored.getNumQueuedImpulseResponses(), 1);
    EXPECT_EQ (restored.getRawParameter (param::useIR), 1.0f);
    EXPECT_EQ (host.gesturesBegun, 0);

    // The copy registers under a fresh id. The id is never written to the state, so two instances
    // opened from one preset cannot collide.
    EXPECT_NE (restored.getInstanceId(), processor.getInstanceId());
    EXPECT_FALSE (savedXml (restored)->hasAttribute ("instanceId"));
    EXPECT_FALSE (saveState (restored).toString().contains (processor.getInstanceId()));
}

// Restoring a refused blob must leave parameters, editor state, registry and
// the response alone; an accepted one takes the saved "x".
TEST_F (ProcessorState, ContainerRules)
{
    auto xml = stateFromOtherInstance();
    // The accepted blobs carry x = 0.5, which differs from the default -0.65, so acceptance is
    // visible.
    parameterElement (*xml, "x").setAttribute ("value", 0.5);
    const auto good = blobOf (*xml);
    // The blob is 8 header bytes, the text and one zero byte, so the text length is size - 9. For
    // example, a 1009-byte blob holds 1000 bytes of text.
    const auto length = (juce::uint32) good.getSize() - 9;

    const auto withLength = [&] (juce::uint32 value)
    {
        auto blob = good;
        // Bytes 4 to 7 hold the length, little-endian; only those bytes are overwritten.
        const auto le = juce::ByteOrder::swapIfBigEndian (value);
        blob.copyFrom (&le, 4, 4);
        return blob;
    };
    const auto withRoot = [&] (const char* name)
    {
        auto renamed = std::make_unique<juce::XmlElement> (*xml);
        renamed->setTagName (name);
        return blobOf (*renamed);
    };
    const auto withTrackName = [&] (const char* utf8)
    {
        auto renamed = std::make_unique<juce::XmlElement> (*xml);
        renamed->setAttribute ("trackName", juce::String::fromUTF8 (utf8));
        return blobOf (*renamed);
    };
    const auto firstBytes = [&] (size_t count) { return juce::MemoryBlock (good.getData(), count); };
    auto brokenCharacter = withTrackName ("Violas");
    {
        // "Vi\xc3las": a lead byte followed by a plain letter.
        const std::string bytes (static_cast<const char*> (brokenCharacter.getData()), brokenCharacter.getSize());
        // Offset + 2 is the 'o' of "Violas".
        brokenCharacter[bytes.find ("Violas") + 2] = (char) 0xc3;
    }
    auto wrongMagic = good;
    wrongMagic[0] = 'X';

    struct Case { const char* what; juce::MemoryBlock blob; bool accepted; };
    const Case cases[] = {
        { "nothing",                       {},                          false },
        { "8 bytes",                       firstBytes (8),              false },
        { "wrong magic",                   wrongMagic,                  false },
        { "length 0",                      withLength (0),              false },
        { "length with its top bit set",   withLength (length | 0x80000000u), false },
        { "XML cut short",                 withLength (length / 2),     false },
        { "root of another name",          withRoot ("OtherState"),     false },
        { "text that is not UTF-8",        brokenCharacter,             false },
        { "name with accents and an emoji", withTrackName ("Violons \xc3\xa9\xc3\xa8 \xf0\x9f\x8e\xbb"), true },
        { "length beyond the data",        withLength (length + 1000),  true },
        { "root in other letter case",     withRoot ("velmorastate"),   true },
        { "the blob as saved",             good,                        true },
    };

    for (const auto& c : cases)
    {
        // Each case starts from a fresh target with a registry name, a non-default colour and an
        // editor property. A refused blob must leave all three, and the whole tree, as they were.
        SCOPED_TRACE (c.what);
        VelmoraProcessor target;
        const auto id = target.getInstanceId().toStdString();
        InstanceRegistry::get().setTrackNameAndColour (id, "Keep me", 0xff010203u);
        target.parameters.state.setProperty ("cameraYaw", 1.25, nullptr);
        const auto before = target.parameters.copyState().toXmlString();
        HostParameterLog host (target, param::useIR);

        target.setStateInformation (c.blob.getData(), (int) c.blob.getSize());

        const auto info = registryInfo (target);
        ASSERT_TRUE (info.has_value());
        if (c.accepted)
        {
            EXPECT_EQ (target.getRawParameter (param::x), 0.5f);
            // The saved state came from an untouched instance, so its colour is the default, and
            // accepting it replaces "Keep me"'s colour.
            EXPECT_EQ (info->colour, kDefaultTrackColour);
            // The restore turns useIR off through one gesture even though it was already off.
            EXPECT_EQ (host.gesturesBegun, 1) << "no impulse response in the state turns useIR off";
        }
        else
        {
            EXPECT_EQ (target.parameters.copyState().toXmlString(), before);
            EXPECT_EQ (info->trackName, "Keep me");
            EXPECT_EQ (info->colour, 0xff010203u);
            EXPECT_EQ (host.gesturesBegun, 0);
            EXPECT_TRUE (host.normalisedValues.empty());
        }
    }
}

TEST_F (ProcessorState, TrackPropertiesReachTheRegistryWithTheirDefaults)
{
    const auto id = processor.getInstanceId().toStdString();
    InstanceRegistry::get().setTrackNameAndColour (id, "Cellos", 0xff445566u);
    InstanceRegistry::get().setArtwork (id, 3);

    auto xml = stateFromOtherInstance();
    // The three edits test three fallbacks: an empty name, a missing colour and an artwork index
    // out of range.
    xml->setAttribute ("trackName", "");
    xml->removeAttribute ("trackColour");
    xml->setAttribute ("instrumentArtwork", 99);
    restore (processor, blobOf (*xml));

    auto info = registryInfo (processor);
    ASSERT_TRUE (info.has_value());
    EXPECT_EQ (info->trackName, "Cellos") << "an empty name keeps the current one";
    // A missing colour takes the default colour, not the colour the registry held before.
    EXPECT_EQ (info->colour, 0xffd6bc86u);
    // Artwork 99 is brought down to 15.
    EXPECT_EQ (info->artwork, 15);

    xml->removeAttribute ("instrumentArtwork");
    xml->setAttribute ("trackName", "Horns");
    xml->setAttribute ("trackColour", "ff8000ff");
    restore (processor, blobOf (*xml));

    info = registryInfo (processor);
    EXPECT_EQ (info->trackName, "Horns");
    EXPECT_EQ (info->colour, 0xff8000ffu);
    // With no artwork attribute the registry gets -1.
    EXPECT_EQ (info->artwork, -1);
}

namespace
{
// Makes a folder the working folder while alive.
struct ScopedWorkingFolder
{
    // previous is initialised before the constructor body runs, so it captures the working folder
    // before the switch.
    explicit ScopedWorkingFolder (const juce::File& folder) { folder.setAsCurrentWorkingDirectory(); }
    ~ScopedWorkingFolder() { previous.setAsCurrentWorkingDirectory(); }
    // The destructor puts this folder back, even when an assertion ends the test early.
    juce::File previous = juce::File::getCurrentWorkingDirectory();
};
} // namespace

TEST_F (ProcessorState, ImpulseReloadDecidesUseIr)
{
    const auto response = writeResponse ("room.wav");
    const auto full = response.getFullPathName();
    const auto stereo = juce::AudioChannelSet::stereo();
   #if JUCE_WINDOWS
    // The drive-relative cases below cut this path at characters 0 to 2, so it must start with a
    // drive letter.
    ASSERT_TRUE (full.substring (1, 3) == ":\\") << full; // the "C:\..." form
   #endif

    // From the response's folder every relative form below would find it, were
    // it resolved against the working folder.
    const ScopedWorkingFolder workingFolder (temp.folder);

    struct Case
    {
        const char* what;
        juce::String impulsePath; // "-" leaves the property out
        juce::AudioChannelSet output;
        float useIrInState;
        float expectedUseIr;
        // Begin/end gesture pairs on useIR. Each case that drops the response expects exactly one,
        // even when useIR is already off.
        int expectedGestures;
        // Responses queued by the restore; 1 means the file was found and reloaded.
        int expectedQueued;
    };
    const Case cases[] = {
        { "file present",              full,                       stereo, 1.0f, 1.0f, 0, 1 },
        { "file present, useIR off",   full,                       stereo, 0.0f, 0.0f, 0, 1 },
        { "file missing",              temp.file ("gone.wav").getFullPathName(), stereo, 1.0f, 0.0f, 1, 0 },
        { "relative path",             "room.wav",                 stereo, 1.0f, 0.0f, 1, 0 },
       #if JUCE_WINDOWS
        { "drive-relative path",       full.substring (0, 2) + "room.wav", stereo, 1.0f, 0.0f, 1, 0 },
        { "path without drive",        full.substring (2),         stereo, 1.0f, 0.0f, 1, 0 },
       #else
        { "Windows drive path",        "C:\\Users\\Public\\room.wav", stereo, 1.0f, 0.0f, 1, 0 },
       #endif
        { "empty path, useIR on",      "",                         stereo, 1.0f, 0.0f, 1, 0 },
        { "empty path, already off",   "",                         stereo, 0.0f, 0.0f, 1, 0 },
        { "no path at all",            "-",                        stereo, 0.0f, 0.0f, 1, 0 },
        // Kept for when the output is stereo again: reopening changes nothing.
        { "5.1 output",                full,                       juce::AudioChannelSet::create5point1(),      1.0f, 1.0f, 0, 1 },
        { "7.1.4 output",              full,                       juce::AudioChannelSet::create7point1point4(), 1.0f, 1.0f, 0, 1 },
        { "ambisonic output",          full,                       juce::AudioChannelSet::ambisonic (3),        1.0f, 1.0f, 0, 1 },
        { "5.1 output, file missing",  temp.file ("gone.wav").getFullPathName(), juce::AudioChannelSet::create5point1(), 1.0f, 0.0f, 1, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto xml = stateFromOtherInstance();
        // The state's useIR value is set on its own, so a kept response can be seen keeping either
        // saved value.
        parameterElement (*xml, "useIR").setAttribute ("value", c.useIrInState);
        if (c.impulsePath != "-")
            xml->setAttribute ("impulsePath", c.impulsePath);

        VelmoraProcessor target;
        // The layout is set before the restore because the outcome is checked per output layout.
        ASSERT_TRUE (setLayout (target, stereo, c.output));
        HostParameterLog host (target, param::useIR);
        restore (target, blobOf (*xml));

        EXPECT_EQ (target.getRawParameter (param::useIR), c.expectedUseIr);
        EXPECT_EQ (host.gesturesBegun, c.expectedGestures);
        EXPECT_EQ (host.gesturesEnded, c.expectedGestures);
        if (c.expectedGestures > 0)
            EXPECT_EQ (host.normalisedValues.back(), 0.0f);
        EXPECT_EQ (target.getNumQueuedImpulseResponses(), c.expectedQueued);
    }
}

// A shared preset is untrusted: a non-finite value counts as missing, so the
// parameter takes its default instead of poisoning everything that reads it.
TEST_F (ProcessorState, NonFiniteParameterValuesTakeTheDefault)
{
    struct Case { const char* id; const char* text; float expected; };
    const Case cases[] = {
        { "x",        "nan",   -0.65f },
        { "depth",    "inf",   0.22f },
        { "width",    "-inf",  0.65f },
        { "wet",      "1e39",  0.35f },
        { "decay",    "-1e300", 2.2f },
        { "micZ",     " NaN ", 1.5f },
        { "lfeGain",  "-12.5", -12.5f },
        { "size",     "99",    1.8f },
    };

    auto xml = stateFromOtherInstance();
    for (const auto& c : cases)
        parameterElement (*xml, c.id).setAttribute ("value", c.text);

    // Each parameter is moved off its default first, so a restore that skipped a bad attribute
    // would leave the non-default value and fail.
    for (const auto& c : cases)
    {
        const auto index = findParameterIndex (c.id);
        processor.setParameterByIndex (index, nonDefaultValue (ParameterTable[(size_t) index]));
    }

    restore (processor, blobOf (*xml));

    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (processor.getRawParameter (findParameterIndex (c.id)), c.expected) << c.id << " = " << c.text;

    // A later save writes the defaults, not the poison.
    const auto resaved = savedXml (processor);
    for (const auto& c : cases)
        EXPECT_TRUE (std::isfinite (parameterElement (*resaved, c.id).getDoubleAttribute ("value"))) << c.id;
}

// Whatever a host sends a parameter, the instance holds a value its own saved
// state gives back: a fresh instance that takes the state saves it again byte
// for byte. NaN takes the default, as it does on the audio thread. "useIR"
// stays off: a state that names no response turns it off by design.
TEST_F (ProcessorState, EveryValueAHostSendsComesBackFromTheSavedState)
{
    const auto saveThenReopen = [] (VelmoraProcessor& source, VelmoraProcessor& target)
    {
        // Returns both blobs: what the source saved and what the target saves after opening it.
        const auto saved = saveState (source);
        restore (target, saved);
        return std::make_pair (saved, saveState (target));
    };
    const auto sendToEveryParameter = [] (VelmoraProcessor& target, const std::function<float (int)>& normalised)
    {
        for (int i = 0; i < kNumParameters; ++i)
            if (i != param::useIR)
                target.parameters.getParameter (ParameterTable[(size_t) i].id)->setValueNotifyingHost (normalised (i));
    };

    struct Case { const char* what; float normalised; };
    const Case cases[] {
        { "NaN", std::numeric_limits<float>::quiet_NaN() },
        { "infinity", std::numeric_limits<float>::infinity() },
        { "minus infinity", -std::numeric_limits<float>::infinity() },
        { "past the top", 2.0f },
        { "below the bottom", -1.0f },
        { "denormal", 1.0e-45f },
        { "minus zero", -0.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        VelmoraProcessor source, fresh;
        sendToEveryParameter (source, [&] (int) { return c.normalised; });
        for (int i = 0; i < kNumParameters; ++i)
            EXPECT_TRUE (std::isfinite (source.getRawParameter (i))) << ParameterTable[(size_t) i].id;
        // Decay's default is not at either end of its range, so a NaN clamped to an end would show
        // here.
        if (std::isnan (c.normalised))
            EXPECT_EQ (source.getRawParameter (param::decay), ParameterTable[param::decay].defaultValue);

        const auto [saved, savedAgain] = saveThenReopen (source, fresh);
        // Byte equality: the value the instance holds must be one that its own text form parses
        // back to exactly.
        EXPECT_EQ (savedAgain, saved);
    }

    // Values all over each range, as automation sends them; the reopening
    // instance is the same one each time, as when a host recalls its presets.
    std::mt19937 random (20270413u);
    std::uniform_real_distribution<float> anywhere (0.0f, 1.0f);
    VelmoraProcessor target;
    int differing = 0;
    // The loop stops after five differing rounds to keep the output short.
    for (int round = 0; round < 2000 && differing < 5; ++round)
    {
        sendToEveryParameter (processor, [&] (int) { return anywhere (random); });
        const auto [saved, savedAgain] = saveThenReopen (processor, target);
        if (savedAgain != saved)
        {
            ++differing;
            // + 8 skips the header. The zero byte that copyXmlToBinary adds ends the string.
            ADD_FAILURE() << "round " << round << ": " << juce::String::fromUTF8 (static_cast<const char*> (savedAgain.getData()) + 8) 
                          << "\n instead of " << juce::String::fromUTF8 (static_cast<const char*> (saved.getData()) + 8);
        }
    }
}

// The editor keeps its camera and its layout's places as single-precision
// numbers; each comes back from the saved state the same, in a fresh instance
// and on every platform (the framework's own number parser in the Windows
// build is off by a step of double precision for some texts).
TEST_F (ProcessorState, NumbersTheEditorWritesComeBackFromTheSavedState)
{
    std::mt19937 random (20270417u);
    // Angles span a little past ±2π; places span ±1.
    std::uniform_real_distribution<float> angle (-6.3f, 6.3f), place (-1.0f, 1.0f);
    juce::ValueTree layout ("StageLayout");
    juce::ValueTree row ("Instrument");
    layout.appendChild (row, nullptr);
    processor.parameters.state.appendChild (layout, nullptr);

    VelmoraProcessor target;
    int differing = 0;
    for (int round = 0; round < 1500 && differing < 5; ++round)
    {
        // Each value is a float widened to double, so the state holds numbers whose shortest text
        // must parse back to the same bits.
        processor.parameters.state.setProperty ("cameraYaw", (double) angle (random), nullptr);
        processor.parameters.state.setProperty ("cameraElevation", (double) angle (random), nullptr);
        row.setProperty ("x", (double) place (random), nullptr);
        // Scaling by 0.001 gives small magnitudes whose text needs many digits or an exponent.
        row.setProperty ("depth", (double) (place (random) * 0.001f), nullptr);

        const auto saved = saveState (processor);
        restore (target, saved);
        if (const auto savedAgain = saveState (target); savedAgain != saved)
        {
            ++differing;
            ADD_FAILURE() << "round " << round << ": " << juce::String::fromUTF8 (static_cast<const char*> (savedAgain.getData()) + 8) 
                          << "\n instead of " << juce::String::fromUTF8 (static_cast<const char*> (saved.getData()) + 8);
        }
    }
}

// The framework's XML parser reads past the end of text that stops inside a
// multi-byte character (the address sanitizer reports it); such a blob is refused.
TEST_F (ProcessorState, TextEndingInAPartialCharacterStaysInsideTheData)
{
    // Ends in a lead byte of a three-byte character with nothing after it.
    const std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <VelmoraState trackName=\"\xe2";
    // The length covers the text exactly; unlike copyXmlToBinary, no zero byte follows.
    const auto length = (juce::uint32) text.size();

    std::vector<char> exact (8 + length);
    // The same header word the deep-nesting test below writes.
    const auto magic = juce::ByteOrder::swapIfBigEndian ((juce::uint32) 0x21324356);
    const auto le = juce::ByteOrder::swapIfBigEndian (length);
    std::memcpy (exact.data(), &magic, 4);
    std::memcpy (exact.data() + 4, &le, 4);
    std::memcpy (exact.data() + 8, text.data(), length);

    const auto before = processor.parameters.copyState().toXmlString();
    processor.setStateInformation (exact.data(), (int) exact.size());
    // Refused: the tree is unchanged.
    EXPECT_EQ (processor.parameters.copyState().toXmlString(), before);
}

TEST_F (ProcessorState, InstanceWithoutRegistryEntrySavesOnlyWhatItsTreeHolds)
{
    // Fill the registry's remaining slots with stand-ins.
    std::array<std::atomic<float>, kNumParameters> values {};
    // Each pointer refers to a local atomic, which lives until the end of the test.
    ParameterPointers pointers;
    for (size_t i = 0; i < values.size(); ++i)
        pointers[i] = &values[i];
    std::atomic<float> peak { 0.0f };

    std::vector<std::string> fillers;
    for (int i = 0;; ++i)
    {
        fillers.push_back ("filler-" + std::to_string (i));
        // The loop registers ids until one is refused, so every slot is taken. The refused id
        // stays in the list.
        if (InstanceRegistry::get().registerInstance (fillers.back(), pointers, &peak, [] (int, float) {}, std::string()) < 0)
            break;
    }

    {
        VelmoraProcessor unlinked;
        // No slot was free, so this instance has none.
        EXPECT_EQ (unlinked.getRegistrySlot(), -1);

        auto xml = savedXml (unlinked);
        // Without a registry entry, nothing supplies the track attributes, so they are left out.
        EXPECT_FALSE (xml->hasAttribute ("trackName"));
        EXPECT_FALSE (xml->hasAttribute ("trackColour"));
        EXPECT_FALSE (xml->hasAttribute ("instrumentArtwork"));

        // A restored name stays in its tree and is saved again unchanged.
        xml->setAttribute ("trackName", "Timpani");
        // With no registry to receive it, the name stays in the tree.
        restore (unlinked, blobOf (*xml));
        EXPECT_EQ (savedXml (unlinked)->getStringAttribute ("trackName"), "Timpani");
    }

    // Frees the slots so that later tests in the process can register.
    for (const auto& id : fillers)
        InstanceRegistry::get().unregisterInstance (id);
}

// The framework's XML parser recurses once per nesting level; a blob nested a
// few hundred thousand deep would overflow the stack of the host's thread.
TEST_F (ProcessorState, DeeplyNestedStatesAreRefused)
{
    const auto repeat = [] (const juce::String& piece, int times)
    {
        juce::MemoryOutputStream out;
        for (int i = 0; i < times; ++i)
            out << piece;
        return out.toString();
    };
    const auto blobWithBody = [] (const juce::String& body)
    {
        // The root sets trackName="Deep", so whether the tree took the body can be read from that
        // property.
        const auto text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <VelmoraState trackName=\"Deep\">"
                        + body + "</VelmoraState>";
        juce::MemoryBlock blob;
        juce::MemoryOutputStream out (blob, false);
        // MemoryOutputStream writes ints little-endian, matching the framework's header.
        out.writeInt (0x21324356);
        out.writeInt ((int) text.getNumBytesAsUTF8());
        out.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
        // The terminating zero byte, as copyXmlToBinary writes it.
        out.writeByte (0);
        out.flush();
        return blob;
    };

    struct Case { const char* what; juce::String body; bool accepted; };
    const Case cases[] = {
        { "300,000 levels",                         repeat ("<a>", 300000),                               false },
        { "fake closings hidden in attributes",     repeat ("<a x=\"/></a>\" y='/>'>", 100000),          false },
        { "20 levels",                              repeat ("<a>", 20) + repeat ("</a>", 20),            true },
        { "10,000 siblings",                        "<StageLayout>" + repeat ("<Instrument/>", 10000) + "</StageLayout>", true },
        { "comments and text with brackets",        "<StageLayout name=\"&lt;a&gt;\"><!-- <a><a><a> --></StageLayout>", true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        VelmoraProcessor target;
        restore (target, blobWithBody (c.body));
        // The property reads "Deep" only if the blob was taken.
        EXPECT_EQ (target.parameters.state.getProperty ("trackName").toString() == "Deep", c.accepted);
    }
}

} // namespace
