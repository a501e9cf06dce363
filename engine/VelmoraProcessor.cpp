#include "VelmoraProcessor.h"

#include "ImpulseResponseLoader.h"
#include "ParameterLayout.h"
#include "StateBlob.h"
#include "StateText.h"
#include "editor/VelmoraEditor.h"
#include "registry/InstanceRegistry.h"

namespace velmora
{

namespace
{
// The host's last report of its track, kept beside the name and colour in use.
const juce::Identifier kHostTrackName { "hostTrackName" }, kHostTrackColour { "hostTrackColour" };

// The parameters a solo word is made of.
const char* const soloWordParameters[] { "solo", "group" };

// What an instance publishes of its main output layout (see outputFormatText).
std::string outputLayoutText (const juce::AudioProcessor& processor)
{
    const auto output = processor.getBusCount (false) > 0 ? processor.getChannelLayoutOfBus (false, 0) : juce::AudioChannelSet();
    if (output == juce::AudioChannelSet::ambisonic (3))
        return "AmbiX / ACN-SN3D / 16 ch";
    if (output != juce::AudioChannelSet::stereo())
        return (output.getDescription() + " / HOA3 decode").toStdString();
    return {};
}

// A path that names the same file whatever the working folder. On Windows the
// framework also calls "C:room.wav" and "\dir\room.wav" absolute, though they
// depend on the current drive and its working folder: only a drive with its
// root ("C:\...", "C:/...") or a network share ("\\server\...") qualifies there.
bool isFullPath (const juce::String& path)
{
   #if JUCE_WINDOWS
    const auto separator = [] (juce::juce_wchar c) { return c == '\\' || c == '/'; };
    if (separator (path[0]))
        return separator (path[1]);
    return juce::CharacterFunctions::isLetter (path[0]) && path[1] == ':' && separator (path[2]);
   #else
    return juce::File::isAbsolutePath (path);
   #endif
}
} // namespace

VelmoraProcessor::VelmoraProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, "VelmoraState", createParameterLayout()),
      instanceId (juce::Uuid().toString())
{
    for (int i = 0; i < kNumParameters; ++i)
        rawParams[(size_t) i] = parameters.getRawParameterValue (ParameterTable[(size_t) i].id);

    // Registration comes last, so everything handed to the registry is fully built.
    ParameterPointers pointers;
    std::copy (rawParams.begin(), rawParams.end(), pointers.begin());

    outputLayout = outputLayoutText (*this);
    registrySlot = InstanceRegistry::get().registerInstance (
        instanceId.toStdString(),
        pointers,
        &outputPeak,
        [this] (int index, float value) { editParameter (index, value, HostReports::When::later); },
        outputLayout,
        [this] (int index, bool starting) { editGesture (index, starting, HostReports::When::later); });

    for (const auto* id : soloWordParameters)
        parameters.addParameterListener (id, this);
}

VelmoraProcessor::~VelmoraProcessor()
{
    // First: this waits for calls into the instance running on other threads
    // and keeps new ones out, so no edit or gesture arrives after this.
    InstanceRegistry::get().unregisterInstance (instanceId.toStdString());
    for (const auto* id : soloWordParameters)
        parameters.removeParameterListener (id, this);

    // On the message thread the host hears what it has not yet heard, and a
    // gesture still held (an editor's drag reaching this instance) closes
    // with it, so that the host never keeps one open. A host that removes the
    // instance on another thread is told nothing from here: it may hold a lock
    // its own edit handling takes (and the framework's VST3 wrapper passes
    // gestures on only from the message thread).
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        hostReports.deliver();
        for (int index = 0; index < kNumParameters; ++index)
            while (heldGestures[(size_t) index].load() > 0)
                endParameterGesture (index);
    }
    hostReports.close();
}

juce::AudioProcessorEditor* VelmoraProcessor::createEditor()
{
    return new VelmoraEditor (*this);
}

bool VelmoraProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto input = layouts.inputBuses.isEmpty() ? juce::AudioChannelSet() : layouts.inputBuses.getReference (0);
    if (input != juce::AudioChannelSet::stereo() && input != juce::AudioChannelSet::mono())
        return false;

    const auto output = layouts.outputBuses.isEmpty() ? juce::AudioChannelSet() : layouts.outputBuses.getReference (0);
    for (const auto& accepted : { juce::AudioChannelSet::stereo(),
                                  juce::AudioChannelSet::create5point1(),
                                  juce::AudioChannelSet::create7point1(),
                                  juce::AudioChannelSet::create5point1point4(),
                                  juce::AudioChannelSet::create7point1point4(),
                                  juce::AudioChannelSet::create7point1point6(),
                                  juce::AudioChannelSet::create9point1point6(),
                                  juce::AudioChannelSet::ambisonic (3) })
    {
        if (output == accepted)
            return true;
    }
    return false;
}

juce::String VelmoraProcessor::describeOutputFormat() const
{
    return outputFormatText (publishedOutputLayout(), getRawParameter (param::useIR), getRawParameter (param::hoaStereo));
}

bool VelmoraProcessor::hasStereoOutput() const
{
    return publishedOutputLayout().empty();
}

std::string VelmoraProcessor::publishedOutputLayout() const
{
    const std::lock_guard<std::mutex> lock (outputLayoutLock);
    return outputLayout;
}

void VelmoraProcessor::processorLayoutsChanged()
{
    const auto text = outputLayoutText (*this);
    {
        const std::lock_guard<std::mutex> lock (outputLayoutLock);
        outputLayout = text;
    }
    InstanceRegistry::get().setOutputLayout (instanceId.toStdString(), text);
}

void VelmoraProcessor::setParameterByIndex (int index, float value)
{
    editParameter (index, value, HostReports::When::now);
}

void VelmoraProcessor::beginParameterGesture (int index)
{
    editGesture (index, true, HostReports::When::now);
}

void VelmoraProcessor::endParameterGesture (int index)
{
    editGesture (index, false, HostReports::When::now);
}

void VelmoraProcessor::editParameter (int index, float value, HostReports::When when)
{
    // A non-finite value would poison the parameter and everything reading it.
    if (! std::isfinite (value))
        return;

    auto* parameter = parameters.getParameter (ParameterTable[(size_t) index].id);
    if (parameter == nullptr)
        return;

    // The value holds at once, for the sound, the snapshots and the editors,
    // however late the host hears of it.
    const float normalised = parameter->convertTo0to1 (value);
    parameter->setValue (normalised);

    const bool ownGesture = heldGestures[(size_t) index] == 0;
    if (ownGesture)
        hostReports.report (HostReports::Kind::beginGesture, index, 0.0f, when);
    hostReports.report (HostReports::Kind::value, index, normalised, when);
    if (ownGesture)
        hostReports.report (HostReports::Kind::endGesture, index, 0.0f, when);
}

void VelmoraProcessor::editGesture (int index, bool starting, HostReports::When when)
{
    if (index < 0 || index >= kNumParameters)
        return;

    auto& held = heldGestures[(size_t) index];
    if (starting)
    {
        if (held++ == 0)
            hostReports.report (HostReports::Kind::beginGesture, index, 0.0f, when);
    }
    else if (held > 0 && --held == 0)
    {
        hostReports.report (HostReports::Kind::endGesture, index, 0.0f, when);
    }
}

void VelmoraProcessor::updateTrackProperties (const TrackProperties& properties)
{
    // JUCE 7 reports plain values: an empty name means "no name", colour 0 "no colour".
    // The name is kept as the state will hold it, so that a report compares
    // equal to the same report remembered in a saved project.
    const auto name = storableText (properties.name, kMaxHostTrackNameLength);
    const auto colour = properties.colour.getARGB() != 0 ? properties.colour.getARGB() : kDefaultTrackColour;
    const auto id = instanceId.toStdString();
    auto& registry = InstanceRegistry::get();

    const std::lock_guard<std::mutex> lock (hostReportLock);
    if (hostReportedName != name)
        registry.setTrackName (id, name.toStdString());
    if (hostReportedColour != colour)
        registry.setTrackColour (id, colour);
    hostReportedName = name;
    hostReportedColour = colour;
}

void VelmoraProcessor::writeHostReport (juce::ValueTree& state)
{
    const std::lock_guard<std::mutex> lock (hostReportLock);
    if (hostReportedName.has_value())
        state.setProperty (kHostTrackName, *hostReportedName, nullptr);
    else
        state.removeProperty (kHostTrackName, nullptr);

    if (hostReportedColour.has_value())
        state.setProperty (kHostTrackColour, juce::Colour (*hostReportedColour).toString(), nullptr);
    else
        state.removeProperty (kHostTrackColour, nullptr);
}

juce::ValueTree VelmoraProcessor::copyPresetState()
{
    auto state = parameters.copyState();
    state.removeProperty (kHostTrackName, nullptr);
    state.removeProperty (kHostTrackColour, nullptr);
    return state;
}

juce::AudioProcessorParameter* VelmoraProcessor::getBypassParameter() const
{
    return parameters.getParameter (ParameterTable[param::bypass].id);
}

void VelmoraProcessor::copyRegistryTrack (juce::ValueTree& state)
{
    const int group = sceneGroupFromValue (getRawParameter (param::group));
    for (const auto& info : InstanceRegistry::get().snapshotGroup (group))
    {
        if (info.id != instanceId.toStdString())
            continue;
        state.setProperty ("trackName", juce::String::fromUTF8 (info.trackName.c_str()), nullptr);
        state.setProperty ("trackColour", juce::Colour (info.colour).toString(), nullptr);
        state.setProperty ("instrumentArtwork", info.artwork, nullptr);
    }
}

void VelmoraProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // Built on a copy: hosts save from threads of their own, while the
    // framework writes the live tree on its message thread.
    auto state = parameters.copyState();
    copyRegistryTrack (state);
    writeHostReport (state);

    if (auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void VelmoraProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    restoreState (data, sizeInBytes);
}

bool VelmoraProcessor::restoreState (const void* data, int sizeInBytes, StateOrigin origin)
{
    auto restored = readStateBlob (data, sizeInBytes);
    if (! restored.isValid())
        return false;

    // A preset's report (older versions saved one) is another track's: this
    // instance keeps its own host's, so that host's next unchanged report is
    // not taken for a rename.
    if (origin == StateOrigin::preset)
        writeHostReport (restored);

    // Read before the tree goes live: from then on the message thread may
    // change it, and a host may restore from another thread.
    const auto colour = juce::Colour::fromString (restored.getProperty ("trackColour", "ffd6bc86").toString());
    const auto name = restored.getProperty ("trackName", juce::String()).toString();
    const auto artwork = (int) restored.getProperty ("instrumentArtwork", -1);
    const auto path = restored.getProperty ("impulsePath", juce::String()).toString();
    const auto* reportedName = restored.getPropertyPointer (kHostTrackName);
    const auto* reportedColour = restored.getPropertyPointer (kHostTrackColour);
    const auto hostName = reportedName != nullptr ? std::optional (reportedName->toString()) : std::nullopt;
    const auto hostColour = reportedColour != nullptr ? std::optional (juce::Colour::fromString (reportedColour->toString()).getARGB())
                                                      : std::nullopt;

    parameters.replaceState (restored);

    auto& registry = InstanceRegistry::get();
    registry.setTrackNameAndColour (instanceId.toStdString(), name.toStdString(), colour.getARGB());
    registry.setArtwork (instanceId.toStdString(), artwork);

    // A state older than these properties leaves the reports this instance has.
    if (origin == StateOrigin::host)
    {
        const std::lock_guard<std::mutex> lock (hostReportLock);
        if (hostName.has_value())
            hostReportedName = hostName;
        if (hostColour.has_value())
            hostReportedColour = hostColour;
    }

    // The saved response comes back whatever the output layout (the stereo
    // path uses it once the output is stereo), without switching "useIR" on,
    // and in place of any response still waiting: the latest state decides.
    // Without it "useIR" ends up off and no response stays in use. A path that
    // is not absolute (a hand-edited preset) counts as missing rather than
    // being resolved against the working folder.
    ImpulseResponseData response;
    const auto reloaded = isFullPath (path) && readImpulseResponse (juce::File (path), response).isEmpty();
    irQueue.replaceWaiting (std::move (response.buffer), response.sampleRate);
    impulseResponseLoaded = reloaded;
    if (! reloaded)
        setParameterByIndex (param::useIR, 0.0f);
    return true;
}

} // namespace velmora
