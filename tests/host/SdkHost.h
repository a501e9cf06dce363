#pragma once

#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>

#include <string>
#include <utility>
#include <vector>

namespace velmora::test
{

// A host written straight against the VST3 interfaces, without JUCE between
// it and the module: load the module, GetPluginFactory, component and
// controller connected, bus arrangements, process.
class SdkHostedPlugin
{
public:
    using ParameterChange = std::pair<Steinberg::Vst::ParamID, double>;

    explicit SdkHostedPlugin (const std::string& modulePath);
    ~SdkHostedPlugin();

    SdkHostedPlugin (const SdkHostedPlugin&) = delete;
    SdkHostedPlugin& operator= (const SdkHostedPlugin&) = delete;

    bool isLoaded() const noexcept { return processor != nullptr && controller != nullptr; }

    // One input and one output bus, as the plug-in has; the result of setBusArrangements.
    Steinberg::tresult setArrangements (Steinberg::Vst::SpeakerArrangement input, Steinberg::Vst::SpeakerArrangement output);
    Steinberg::Vst::SpeakerArrangement busArrangement (Steinberg::Vst::BusDirection direction) const;

    struct Parameter
    {
        Steinberg::Vst::ParamID id;
        std::string title;
        Steinberg::int32 flags;
        Steinberg::int32 stepCount; // 0: continuous
    };
    // Every parameter as the controller lists it.
    std::vector<Parameter> parameters() const;

    // The id of the parameter the host shows with this title, or -1.
    Steinberg::Vst::ParamID parameterId (const std::string& title) const;

    // Activates both buses and the component and starts processing, in real
    // time or, as a host's export, offline (Steinberg::Vst::kOffline).
    bool start (double sampleRate, int maxBlockSize, Steinberg::int32 processMode = Steinberg::Vst::kRealtime);
    void stop();

    // The component's state as a host stores it, and a stored state handed
    // back as a host does: to the component, then to the controller.
    std::vector<char> state() const;
    Steinberg::tresult restore (const std::vector<char>& stored);

    // What the controller shows for a parameter, normalised.
    double parameterValue (Steinberg::Vst::ParamID id) const;

    // One block; the changes arrive at its first sample. Makes no heap allocation of its own.
    Steinberg::tresult process (const std::vector<float*>& inputs, const std::vector<float*>& outputs, int numSamples,
                                const std::vector<ParameterChange>& changes = {});

    // Single host calls, for sequences that take the steps of start() and
    // stop() one at a time, in any order VST3 allows (or in one it does not).
    Steinberg::tresult setupProcessing (Steinberg::int32 processMode, double sampleRate, int maxBlockSize);
    // Activates both buses first, as a host does before it first activates.
    Steinberg::tresult setActive (bool active);
    Steinberg::tresult setProcessing (bool processing);
    // One block in the process mode given (kRealtime, kOffline). Like a host
    // showing the plug-in's controls, it keeps the controller in step: the
    // changes it sends go to the controller too, and the changes the plug-in
    // reports back are handed to it.
    Steinberg::tresult process (Steinberg::int32 processMode, const std::vector<float*>& inputs,
                                const std::vector<float*>& outputs, int numSamples,
                                const std::vector<ParameterChange>& changes);
    // One process call with whatever the host put together, mistakes included.
    Steinberg::tresult processData (Steinberg::Vst::ProcessData& data);
    // Parameter changes without audio or buses, as a host flushes them while it
    // does not process; the controller kept in step likewise.
    Steinberg::tresult flushParameters (const std::vector<ParameterChange>& changes);
    // An edit on the controller side, as a host's generic editor makes it.
    Steinberg::tresult setParameterNormalized (Steinberg::Vst::ParamID id, double value);
    // The host's report of the track's name (plain ASCII) and colour (0xAARRGGBB).
    Steinberg::tresult reportTrack (const std::string& name, Steinberg::uint32 colour);

    // The audio side goes first, as some hosts remove it: processing stops,
    // the component is disconnected, terminated and released. The controller
    // stays until the object goes.
    void releaseComponent();

private:
    // Disconnects component and controller and releases the interfaces queried from them.
    void disconnect();
    Steinberg::tresult processBlock (Steinberg::int32 processMode, const std::vector<float*>& inputs,
                                     const std::vector<float*>& outputs, int numSamples,
                                     const std::vector<ParameterChange>& changes, bool keepControllerInStep);
    Steinberg::tresult processWith (Steinberg::Vst::ProcessData& data, const std::vector<ParameterChange>& changes,
                                    bool keepControllerInStep);

    Steinberg::Vst::IComponent* component = nullptr;
    Steinberg::Vst::IAudioProcessor* processor = nullptr;
    Steinberg::Vst::IEditController* controller = nullptr;
    Steinberg::Vst::IConnectionPoint* componentPoint = nullptr;
    Steinberg::Vst::IConnectionPoint* controllerPoint = nullptr;
    bool started = false;
    Steinberg::int32 processMode = Steinberg::Vst::kRealtime;
};

} // namespace velmora::test
