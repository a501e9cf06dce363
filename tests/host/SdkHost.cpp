/*
 * Hosts a built VST3 module straight through the SDK interfaces, with no host framework in
 * between. The module is opened once per process and its factory cached. Each SdkHostedPlugin
 * makes a component and a controller from that factory, initialises and connects them, and then
 * drives them: bus arrangements, setup, activation, processing, state, parameters and track
 * reports. The objects handed to the plug-in (parameter queues, streams, reported changes, track
 * reports) live on the caller's stack for one call, so their reference counts always answer 1. The
 * expected order is construction, setArrangements, start, then blocks, then stop. The destructor
 * stops, disconnects, terminates the controller before the component, and releases both.
 */
#include "SdkHost.h"

#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstchannelcontextinfo.h>

#ifdef _WIN32
 #include <windows.h>
#else
 #include <dlfcn.h>
#endif

#include <algorithm>
#include <array>
#include <cstring>

using namespace Steinberg;

namespace velmora::test
{

namespace
{

using FactoryFunction = IPluginFactory* (*)();

// Loads the module and calls its platform's entry function; its factory function, or null.
FactoryFunction openModule (const std::string& modulePath)
{
   #ifdef _WIN32
    // InitDll must be found and must return true before the factory entry is looked up; if either
    // fails the result is null.
    auto handle = LoadLibraryA (modulePath.c_str());
    auto entry = handle != nullptr ? reinterpret_cast<bool (*)()> (GetProcAddress (handle, "InitDll")) : nullptr;
    if (entry == nullptr || ! entry())
        return nullptr;
    return reinterpret_cast<FactoryFunction> (GetProcAddress (handle, "GetPluginFactory"));
   #else
    // RTLD_NOW resolves every symbol at load time, and RTLD_LOCAL keeps the module's symbols out
    // of the global namespace. ModuleEntry receives the handle, and a false return counts as
    // failure.
    void* handle = dlopen (modulePath.c_str(), RTLD_NOW | RTLD_LOCAL);
    auto entry = handle != nullptr ? reinterpret_cast<bool (*) (void*)> (dlsym (handle, "ModuleEntry")) : nullptr;
    if (entry == nullptr || ! entry (handle))
        return nullptr;
    return reinterpret_cast<FactoryFunction> (dlsym (handle, "GetPluginFactory"));
   #endif
}

// The module stays loaded for the whole test process, as a host keeps it
// while any instance may still be made.
IPluginFactory* moduleFactory (const std::string& modulePath)
{
    // A function static is initialised once, even when several threads make the first call
    // together. The first call's path therefore decides for the whole process, later paths are
    // ignored, and a null result stays cached as well.
    static IPluginFactory* factory = [&]() -> IPluginFactory*
    {
        auto getFactory = openModule (modulePath);
        return getFactory != nullptr ? getFactory() : nullptr;
    }();
    return factory;
}

template <typename Interface>
Interface* createClass (IPluginFactory& factory, const char* category)
{
    // Classes are walked in factory order. The first class whose category matches and which can
    // give the interface wins; if creation fails for one, the next matching class is tried.
    for (int32 i = 0; i < factory.countClasses(); ++i)
    {
        PClassInfo info {};
        if (factory.getClassInfo (i, &info) != kResultOk || std::strcmp (info.category, category) != 0)
            continue;

        void* object = nullptr;
        // On success the caller holds the one reference that createInstance hands out.
        if (factory.createInstance (info.cid, Interface::iid, &object) == kResultOk)
            return static_cast<Interface*> (object);
    }
    return nullptr;
}

template <typename Interface>
Interface* queryInterface (FUnknown* object)
{
    void* result = nullptr;
    // A null object gives null. A non-null result carries a reference the caller must release, as
    // reportTrack does.
    if (object == nullptr || object->queryInterface (Interface::iid, &result) != kResultOk)
        return nullptr;
    return static_cast<Interface*> (result);
}

template <typename Interface>
void release (Interface*& object)
{
    // Nulling the pointer makes a second call a no-op, so disconnect and the destructor may both
    // release the same member.
    if (object != nullptr)
        object->release();
    object = nullptr;
}

std::string toUtf8 (const Vst::String128 text)
{
    std::string result;
    // Reading stops at the first zero or after 128 units. Each unit outside ASCII becomes '?', so
    // "Gain é" reads as "Gain ?".
    for (int i = 0; i < 128 && text[i] != 0; ++i)
        result += text[i] < 0x80 ? (char) text[i] : '?';
    return result;
}

// Objects that live on the host's stack for one call: reference counting is moot.
#define VELMORA_STACK_OBJECT_REFCOUNT \
    uint32 PLUGIN_API addRef() override { return 1; } \
    uint32 PLUGIN_API release() override { return 1; }

// Each queue holds one point at sample offset 0, so the value applies from the start of the block.
// The plug-in cannot add points.
class OnePointQueue final : public Vst::IParamValueQueue
{
public:
    // The default constructor lets processWith keep a fixed std::array of queues.
    OnePointQueue() = default;
    OnePointQueue (Vst::ParamID idIn, Vst::ParamValue valueIn) : id (idIn), value (valueIn) {}

    tresult PLUGIN_API queryInterface (const TUID iidIn, void** object) override
    {
        QUERY_INTERFACE (iidIn, object, FUnknown::iid, Vst::IParamValueQueue)
        QUERY_INTERFACE (iidIn, object, Vst::IParamValueQueue::iid, Vst::IParamValueQueue)
        *object = nullptr;
        return kNoInterface;
    }
    VELMORA_STACK_OBJECT_REFCOUNT

    Vst::ParamID PLUGIN_API getParameterId() override { return id; }
    int32 PLUGIN_API getPointCount() override { return 1; }
    tresult PLUGIN_API getPoint (int32 index, int32& sampleOffset, Vst::ParamValue& valueOut) override
    {
        // Only index 0 exists.
        if (index != 0)
            return kResultFalse;
        sampleOffset = 0;
        valueOut = value;
        return kResultOk;
    }
    tresult PLUGIN_API addPoint (int32, Vst::ParamValue, int32&) override { return kResultFalse; }

private:
    Vst::ParamID id = 0;
    Vst::ParamValue value = 0;
};

// A view over the caller's array of queues. It owns none of them and is valid only while that
// array lives.
class ParameterChanges final : public Vst::IParameterChanges
{
public:
    ParameterChanges (OnePointQueue* queuesIn, int32 countIn) : queues (queuesIn), count (countIn) {}

    tresult PLUGIN_API queryInterface (const TUID iidIn, void** object) override
    {
        QUERY_INTERFACE (iidIn, object, FUnknown::iid, Vst::IParameterChanges)
        QUERY_INTERFACE (iidIn, object, Vst::IParameterChanges::iid, Vst::IParameterChanges)
        *object = nullptr;
        return kNoInterface;
    }
    VELMORA_STACK_OBJECT_REFCOUNT

    int32 PLUGIN_API getParameterCount() override { return count; }
    Vst::IParamValueQueue* PLUGIN_API getParameterData (int32 index) override
    {
        // An index out of range gives null rather than reading past the array.
        return index >= 0 && index < count ? queues + index : nullptr;
    }
    // The host's input changes are read-only to the plug-in.
    Vst::IParamValueQueue* PLUGIN_API addParameterData (const Vst::ParamID&, int32&) override { return nullptr; }

private:
    OnePointQueue* queues;
    int32 count;
};

// A host's state in memory. Sizeable, as most hosts' streams are: the
// framework's wrapper then reads it in one piece.
class BlobStream final : public IBStream, public ISizeableStream
{
public:
    // The position starts at 0, so setState reads a restored state from its first byte.
    explicit BlobStream (std::vector<char> initial = {}) : bytes (std::move (initial)) {}

    tresult PLUGIN_API queryInterface (const TUID iidIn, void** object) override
    {
        QUERY_INTERFACE (iidIn, object, FUnknown::iid, IBStream)
        QUERY_INTERFACE (iidIn, object, IBStream::iid, IBStream)
        QUERY_INTERFACE (iidIn, object, ISizeableStream::iid, ISizeableStream)
        *object = nullptr;
        return kNoInterface;
    }
    VELMORA_STACK_OBJECT_REFCOUNT

    tresult PLUGIN_API read (void* buffer, int32 numBytes, int32* numBytesRead) override
    {
        // The count is clamped to what remains and to what was asked. With 10 bytes, position 8
        // and a request of 4, it reads 2. A position at or beyond the end, or a negative request,
        // reads 0 and still returns kResultOk.
        const auto count = std::clamp<int64> ((int64) bytes.size() - position, 0, std::max (numBytes, 0));
        if (count > 0)
            std::memcpy (buffer, bytes.data() + position, (size_t) count);
        position += count;
        if (numBytesRead != nullptr)
            *numBytesRead = (int32) count;
        return kResultOk;
    }

    tresult PLUGIN_API write (void* buffer, int32 numBytes, int32* numBytesWritten) override
    {
        if (numBytes < 0)
            return kInvalidArgument;
        // A write past the end grows the vector. A gap left by an earlier seek past the end is
        // filled with zero bytes by resize.
        if ((size_t) (position + numBytes) > bytes.size())
            bytes.resize ((size_t) (position + numBytes));
        std::memcpy (bytes.data() + position, buffer, (size_t) numBytes);
        position += numBytes;
        if (numBytesWritten != nullptr)
            *numBytesWritten = numBytes;
        return kResultOk;
    }

    tresult PLUGIN_API seek (int64 offset, int32 mode, int64* result) override
    {
        // kIBSeekSet counts from 0 and kIBSeekCur from the position; any other mode counts from
        // the end. A target before 0 is refused and leaves the position as it was, while a target
        // past the end is accepted.
        const auto base = mode == kIBSeekSet ? 0 : mode == kIBSeekCur ? position : (int64) bytes.size();
        if (base + offset < 0)
            return kResultFalse;
        position = base + offset;
        if (result != nullptr)
            *result = position;
        return kResultOk;
    }

    tresult PLUGIN_API tell (int64* result) override
    {
        if (result != nullptr)
            *result = position;
        return kResultOk;
    }

    tresult PLUGIN_API getStreamSize (int64& size) override
    {
        size = (int64) bytes.size();
        return kResultOk;
    }

    tresult PLUGIN_API setStreamSize (int64 size) override
    {
        // A negative size becomes 0. The position is not moved, so later reads may find nothing
        // left.
        bytes.resize ((size_t) std::max<int64> (size, 0));
        return kResultOk;
    }

    // Public so that state() can take the bytes once getState has written them.
    std::vector<char> bytes;
    int64 position = 0;
};

// The changes the plug-in reports back in one call, one value each: the
// latest, which is all a controller shows.
class ReportedChanges final : public Vst::IParameterChanges, public Vst::IParamValueQueue
{
public:
    // One object plays both roles. addParameterData returns this object, so the single queue
    // always belongs to the parameter added last.
    tresult PLUGIN_API queryInterface (const TUID iidIn, void** object) override
    {
        QUERY_INTERFACE (iidIn, object, FUnknown::iid, Vst::IParameterChanges)
        QUERY_INTERFACE (iidIn, object, Vst::IParameterChanges::iid, Vst::IParameterChanges)
        QUERY_INTERFACE (iidIn, object, Vst::IParamValueQueue::iid, Vst::IParamValueQueue)
        *object = nullptr;
        return kNoInterface;
    }
    VELMORA_STACK_OBJECT_REFCOUNT

    int32 PLUGIN_API getParameterCount() override { return count; }
    // The host reads the changes array directly, not through queues.
    Vst::IParamValueQueue* PLUGIN_API getParameterData (int32) override { return nullptr; }
    Vst::IParamValueQueue* PLUGIN_API addParameterData (const Vst::ParamID& id, int32& index) override
    {
        // At most 128 entries; after that the plug-in gets null. A repeated id takes a new entry,
        // and since entries are applied in order, the later one wins.
        if (count == (int32) changes.size())
            return nullptr;
        // The new slot starts at 0.0 until addPoint gives it a value.
        index = current = count++;
        changes[(size_t) current] = { id, 0.0 };
        return this;
    }

    // The queue of the parameter added last.
    Vst::ParamID PLUGIN_API getParameterId() override { return changes[(size_t) current].first; }
    int32 PLUGIN_API getPointCount() override { return 1; }
    tresult PLUGIN_API getPoint (int32, int32&, Vst::ParamValue&) override { return kResultFalse; }
    // Every point overwrites the one value, whatever its offset, so a queue given several points
    // keeps the last. The point index reported is always 0.
    tresult PLUGIN_API addPoint (int32, Vst::ParamValue value, int32& index) override
    {
        changes[(size_t) current].second = value;
        index = 0;
        return kResultOk;
    }

    std::array<SdkHostedPlugin::ParameterChange, 128> changes {};
    int32 count = 0;

private:
    int32 current = 0;
};

// A track's name and colour as a host reports them to the controller.
class TrackReport final : public Vst::IAttributeList
{
public:
    TrackReport (const std::string& nameIn, uint32 colourIn) : name (nameIn.begin(), nameIn.end()), colour (colourIn) {}

    tresult PLUGIN_API queryInterface (const TUID iidIn, void** object) override
    {
        QUERY_INTERFACE (iidIn, object, FUnknown::iid, Vst::IAttributeList)
        QUERY_INTERFACE (iidIn, object, Vst::IAttributeList::iid, Vst::IAttributeList)
        *object = nullptr;
        return kNoInterface;
    }
    VELMORA_STACK_OBJECT_REFCOUNT

    tresult PLUGIN_API getInt (AttrID id, int64& value) override
    {
        // Only the channel colour key answers, with kResultTrue as VST3 attribute lists report
        // success.
        if (std::strcmp (id, Vst::ChannelContext::kChannelColorKey) != 0)
            return kResultFalse;
        value = (int64) colour;
        return kResultTrue;
    }

    tresult PLUGIN_API getString (AttrID id, Vst::TChar* text, uint32 sizeInBytes) override
    {
        // The capacity is counted in TChar units and must leave room for the terminator. For
        // example, 128 bytes give 64 units, which fit names of up to 63 characters.
        const auto capacity = sizeInBytes / sizeof (Vst::TChar);
        if (std::strcmp (id, Vst::ChannelContext::kChannelNameKey) != 0 || capacity <= name.size())
            return kResultFalse;
        std::copy (name.begin(), name.end(), text);
        text[name.size()] = 0;
        return kResultTrue;
    }

    tresult PLUGIN_API setInt (AttrID, int64) override { return kResultFalse; }
    tresult PLUGIN_API setFloat (AttrID, double) override { return kResultFalse; }
    tresult PLUGIN_API getFloat (AttrID, double&) override { return kResultFalse; }
    tresult PLUGIN_API setString (AttrID, const Vst::TChar*) override { return kResultFalse; }
    tresult PLUGIN_API setBinary (AttrID, const void*, uint32) override { return kResultFalse; }
    tresult PLUGIN_API getBinary (AttrID, const void*&, uint32&) override { return kResultFalse; }

private:
    std::basic_string<Vst::TChar> name; // plain letters: each character is its own UTF-16 unit
    uint32 colour;
};

#undef VELMORA_STACK_OBJECT_REFCOUNT

} // namespace

SdkHostedPlugin::SdkHostedPlugin (const std::string& modulePath)
{
    // Without a factory, or when either class cannot be made, the constructor returns early and
    // leaves the remaining pointers null.
    auto* factory = moduleFactory (modulePath);
    if (factory == nullptr)
        return;

    component = createClass<Vst::IComponent> (*factory, kVstAudioEffectClass);
    controller = createClass<Vst::IEditController> (*factory, kVstComponentControllerClass);
    if (component == nullptr || controller == nullptr)
        return;

    // Both are initialised with no host context.
    component->initialize (nullptr);
    controller->initialize (nullptr);
    componentPoint = queryInterface<Vst::IConnectionPoint> (component);
    controllerPoint = queryInterface<Vst::IConnectionPoint> (controller);
    if (componentPoint != nullptr && controllerPoint != nullptr)
    {
        // They are connected both ways so that messages can pass in each direction.
        componentPoint->connect (controllerPoint);
        controllerPoint->connect (componentPoint);
    }
    // The processor interface is queried from the component and holds its own reference.
    processor = queryInterface<Vst::IAudioProcessor> (component);
}

SdkHostedPlugin::~SdkHostedPlugin()
{
    // Processing stops before the connection goes, and the controller is terminated before the
    // component.
    stop();
    disconnect();
    if (controller != nullptr)
        controller->terminate();
    if (component != nullptr)
        component->terminate();
    release (controller);
    release (component);
}

void SdkHostedPlugin::disconnect()
{
    // Disconnecting needs both points; each point is then released on its own, and so is the
    // processor reference taken from the component.
    if (componentPoint != nullptr && controllerPoint != nullptr)
    {
        componentPoint->disconnect (controllerPoint);
        controllerPoint->disconnect (componentPoint);
    }
    release (componentPoint);
    release (controllerPoint);
    release (processor);
}

// Only the component side is released. The controller stays alive, so track reports can still
// reach it afterwards.
void SdkHostedPlugin::releaseComponent()
{
    stop();
    disconnect();
    if (component != nullptr)
        component->terminate();
    release (component);
}

tresult SdkHostedPlugin::setArrangements (Vst::SpeakerArrangement input, Vst::SpeakerArrangement output)
{
    // One input bus and one output bus, matching what processBlock passes.
    return processor->setBusArrangements (&input, 1, &output, 1);
}

Vst::SpeakerArrangement SdkHostedPlugin::busArrangement (Vst::BusDirection direction) const
{
    Vst::SpeakerArrangement arrangement = 0;
    // The call's result is ignored; when it fails, 0 is returned.
    processor->getBusArrangement (direction, 0, arrangement);
    return arrangement;
}

std::vector<SdkHostedPlugin::Parameter> SdkHostedPlugin::parameters() const
{
    std::vector<Parameter> result;
    // Entries whose info cannot be read are skipped.
    for (int32 i = 0; i < controller->getParameterCount(); ++i)
    {
        Vst::ParameterInfo info {};
        if (controller->getParameterInfo (i, info) == kResultOk)
            result.push_back ({ info.id, toUtf8 (info.title), info.flags, info.stepCount });
    }
    return result;
}

Vst::ParamID SdkHostedPlugin::parameterId (const std::string& title) const
{
    // The whole list is rebuilt on every call. The first title that matches wins, and no match
    // gives a ParamID with all bits set.
    for (const auto& parameter : parameters())
        if (parameter.title == title)
            return parameter.id;
    return (Vst::ParamID) -1;
}

bool SdkHostedPlugin::start (double sampleRate, int maxBlockSize, int32 mode)
{
    // Both audio buses are activated before setup and activation.
    component->activateBus (Vst::kAudio, Vst::kInput, 0, true);
    component->activateBus (Vst::kAudio, Vst::kOutput, 0, true);

    // The stored mode is used by the process overload that takes none.
    processMode = mode;
    Vst::ProcessSetup setup { processMode, Vst::kSample32, maxBlockSize, sampleRate };
    // On failure started stays false, so stop will not undo a half-done start, and setProcessing
    // is never called.
    if (processor->setupProcessing (setup) != kResultOk || component->setActive (true) != kResultOk)
        return false;
    processor->setProcessing (true);
    started = true;
    return true;
}

void SdkHostedPlugin::stop()
{
    // The started flag makes stop before start, or a second stop, a no-op.
    if (! started)
        return;
    processor->setProcessing (false);
    component->setActive (false);
    started = false;
}

std::vector<char> SdkHostedPlugin::state() const
{
    // A failed getState gives an empty vector, which HostThreadsTest counts as a failure.
    BlobStream stream;
    return component->getState (&stream) == kResultOk ? stream.bytes : std::vector<char>();
}

tresult SdkHostedPlugin::restore (const std::vector<char>& stored)
{
    // Two separate streams, each from position 0, because the component and the controller each
    // read the whole state. Only the component's result is returned.
    BlobStream forComponent (stored), forController (stored);
    const auto result = component->setState (&forComponent);
    controller->setComponentState (&forController);
    return result;
}

double SdkHostedPlugin::parameterValue (Vst::ParamID id) const
{
    return controller->getParamNormalized (id);
}

tresult SdkHostedPlugin::process (const std::vector<float*>& inputs, const std::vector<float*>& outputs, int numSamples,
                                  const std::vector<ParameterChange>& changes)
{
    // The controller is not told about these changes.
    return processBlock (processMode, inputs, outputs, numSamples, changes, false);
}

tresult SdkHostedPlugin::process (int32 processMode, const std::vector<float*>& inputs, const std::vector<float*>& outputs,
                                  int numSamples, const std::vector<ParameterChange>& changes)
{
    return processBlock (processMode, inputs, outputs, numSamples, changes, true);
}

tresult SdkHostedPlugin::processBlock (int32 processMode, const std::vector<float*>& inputs, const std::vector<float*>& outputs,
                                       int numSamples, const std::vector<ParameterChange>& changes, bool keepControllerInStep)
{
    // Everything on the stack: the host itself allocates nothing per block.
    constexpr size_t maxItems = 64;
    // Up to 64 channels on each side; more returns kInvalidArgument before the plug-in is called.
    if (inputs.size() > maxItems || outputs.size() > maxItems)
        return kInvalidArgument;

    // Slots beyond the given channels stay null.
    std::array<float*, maxItems> inputPointers {}, outputPointers {};
    std::copy (inputs.begin(), inputs.end(), inputPointers.begin());
    std::copy (outputs.begin(), outputs.end(), outputPointers.begin());
    Vst::AudioBusBuffers inputBus, outputBus;
    inputBus.numChannels = (int32) inputs.size();
    inputBus.channelBuffers32 = inputPointers.data();
    outputBus.numChannels = (int32) outputs.size();
    outputBus.channelBuffers32 = outputPointers.data();

    Vst::ProcessData data;
    data.processMode = processMode;
    data.symbolicSampleSize = Vst::kSample32;
    data.numSamples = numSamples;
    // A single bus each way, matching setArrangements.
    data.numInputs = 1;
    data.numOutputs = 1;
    data.inputs = &inputBus;
    data.outputs = &outputBus;
    return processWith (data, changes, keepControllerInStep);
}

tresult SdkHostedPlugin::processWith (Vst::ProcessData& data, const std::vector<ParameterChange>& changes,
                                      bool keepControllerInStep)
{
    constexpr size_t maxItems = 64;
    if (changes.size() > maxItems)
        return kInvalidArgument;

    // All 64 queues are built each time, and only the first changes.size() are overwritten.
    std::array<OnePointQueue, maxItems> queues;
    std::transform (changes.begin(), changes.end(), queues.begin(),
                    [] (const ParameterChange& change) { return OnePointQueue (change.first, change.second); });
    ParameterChanges inputChanges (queues.data(), (int32) changes.size());
    data.inputParameterChanges = &inputChanges;
    if (! keepControllerInStep)
        return processor->process (data);

    // The controller learns what the processor took, then what it reported.
    ReportedChanges reported;
    data.outputParameterChanges = &reported;
    // The controller is updated even when process fails, and the process result is what is
    // returned.
    const auto result = processor->process (data);
    // Inputs go to the controller first and reported values after them, so a reported value wins
    // for the same id. If wet goes in as 0.3 and the plug-in reports 0.5, the controller ends at
    // 0.5.
    for (const auto& [id, value] : changes)
        controller->setParamNormalized (id, value);
    for (int32 i = 0; i < reported.count; ++i)
        controller->setParamNormalized (reported.changes[(size_t) i].first, reported.changes[(size_t) i].second);
    return result;
}

tresult SdkHostedPlugin::processData (Vst::ProcessData& data)
{
    // The caller's data goes through unchanged, with no parameter changes added.
    return processor->process (data);
}

tresult SdkHostedPlugin::setupProcessing (int32 mode, double sampleRate, int maxBlockSize)
{
    // Blocks given without a mode go in the mode set up last, as a host's do.
    processMode = mode;
    Vst::ProcessSetup setup { processMode, Vst::kSample32, maxBlockSize, sampleRate };
    return processor->setupProcessing (setup);
}

tresult SdkHostedPlugin::setActive (bool active)
{
    if (active)
    {
        // Buses are activated only when turning on; turning off leaves them as they are.
        component->activateBus (Vst::kAudio, Vst::kInput, 0, true);
        component->activateBus (Vst::kAudio, Vst::kOutput, 0, true);
    }
    return component->setActive (active);
}

tresult SdkHostedPlugin::setProcessing (bool processing)
{
    return processor->setProcessing (processing);
}

tresult SdkHostedPlugin::flushParameters (const std::vector<ParameterChange>& changes)
{
    // Zero samples and no buses, which VST3 uses to hand over parameter changes alone. The
    // controller is kept in step.
    Vst::ProcessData data;
    data.processMode = Vst::kRealtime;
    data.symbolicSampleSize = Vst::kSample32;
    return processWith (data, changes, true);
}

tresult SdkHostedPlugin::setParameterNormalized (Vst::ParamID id, double value)
{
    return controller->setParamNormalized (id, value);
}

tresult SdkHostedPlugin::reportTrack (const std::string& name, uint32 colour)
{
    // The listener interface is queried on each call, and a controller without it gives
    // kNotImplemented.
    auto* listener = queryInterface<Vst::ChannelContext::IInfoListener> (controller);
    if (listener == nullptr)
        return kNotImplemented;

    // The report lives only for this call; its addRef does not keep it alive past the return.
    TrackReport report (name, colour);
    const auto result = listener->setChannelContextInfos (&report);
    // This drops the reference that queryInterface gave.
    release (listener);
    return result;
}

} // namespace velmora::test
