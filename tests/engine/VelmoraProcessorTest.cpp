#include "ProcessorTestHelpers.h"
#include "registry/InstanceRegistry.h"
#include "support/AllocationGuard.h"
#include "support/Deadline.h"
#include "support/HostEvents.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

using namespace velmora;
using namespace velmora::test;

namespace
{
const TrackInfo* ownInfo (const VelmoraProcessor& p, const std::vector<TrackInfo>& infos)
{
    for (const auto& info : infos)
        if (info.id == p.getInstanceId().toStdString())
            return &info;
    return nullptr;
}
} // namespace

TEST (VelmoraProcessor, NewInstanceHasTableDefaults)
{
    VelmoraProcessor p;
    const std::pair<const char*, float> cases[] = {
        { "x", -0.65f }, { "depth", 0.22f }, { "width", 0.65f }, { "wet", 0.35f }, { "decay", 2.2f },
        { "damping", 0.55f }, { "size", 1.0f }, { "height", 1.2f }, { "micZ", 1.5f }, { "lfeGain", -60.0f },
        { "autoaim", 1.0f }, { "air", 1.0f }, { "distance", 1.0f }, { "directivity", 1.0f }, { "maxRE", 1.0f },
        { "group", 1.0f }, { "invertWet", 0.0f }, { "mute", 0.0f }, { "solo", 0.0f }, { "bypass", 0.0f },
        { "hidden", 0.0f }, { "groupLink", 0.0f }, { "useIR", 0.0f }, { "hoaStereo", 0.0f }, { "gain", 0.0f },
        { "fieldYaw", 0.0f }, { "micX", 0.0f }, { "profile", 0.0f }, { "mode", 0.0f },
    };
    for (const auto& [id, value] : cases)
        EXPECT_FLOAT_EQ (parameterValue (p, id), value) << id;

    // The framework's index is the table index.
    const auto& params = p.getParameters();
    ASSERT_EQ (params.size(), kNumParameters);
    for (int i = 0; i < kNumParameters; ++i)
    {
        auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (params[i]);
        ASSERT_NE (withId, nullptr);
        EXPECT_EQ (withId->paramID, ParameterTable[(size_t) i].id);
        EXPECT_EQ (withId->getName (100), ParameterTable[(size_t) i].name);
    }
}

TEST (VelmoraProcessor, FrameworkSnapsSteppedAndClampsOutOfRangeValues)
{
    VelmoraProcessor p;
    struct Case { int index; float given; float stored; };
    const Case cases[] = {
        { param::profile, 2.4f, 2.0f },
        { param::group, 0.0f, 1.0f },
        { param::group, 17.0f, 16.0f },
        { param::mode, 1.6f, 2.0f },
        { param::decay, 3.1234f, 3.1234f }, // continuous: no step
        { param::decay, 100.0f, 8.0f },
    };
    for (const auto& c : cases)
    {
        p.setParameterByIndex (c.index, c.given);
        EXPECT_NEAR (p.getRawParameter (c.index), c.stored, 1.0e-5f) << ParameterTable[(size_t) c.index].id << " " << c.given;
    }
}

// Hosts learn a parameter's steps from these: a stepped row has one value per
// step of its range ("Bypass" two, "profile" five, "group" sixteen), a
// continuous one stays continuous.
TEST (VelmoraProcessor, SteppedRowsReportTheirStepsToHosts)
{
    VelmoraProcessor p;
    const auto& params = p.getParameters();
    ASSERT_EQ (params.size(), kNumParameters);
    for (int i = 0; i < kNumParameters; ++i)
    {
        const auto& spec = ParameterTable[(size_t) i];
        SCOPED_TRACE (spec.id);
        EXPECT_NE (dynamic_cast<juce::AudioParameterFloat*> (params[i]), nullptr);
        EXPECT_EQ (params[i]->isDiscrete(), spec.step > 0.0f);
        if (spec.step > 0.0f)
            EXPECT_EQ (params[i]->getNumSteps(), (int) std::lround ((spec.maximum - spec.minimum) / spec.step) + 1);
        else
            EXPECT_EQ (params[i]->getNumSteps(), juce::AudioProcessor::getDefaultNumParameterSteps());
    }
    EXPECT_EQ (params[param::bypass]->getNumSteps(), 2);
    EXPECT_EQ (params[param::profile]->getNumSteps(), 5);
    EXPECT_EQ (params[param::mode]->getNumSteps(), 3);
    EXPECT_EQ (params[param::group]->getNumSteps(), 16);
}

TEST (VelmoraProcessor, SetParameterByIndexIsOneHostGesturePerCall)
{
    struct Listener : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { changes.push_back (index); }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++begins; }
        void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { ++ends; }
        std::vector<int> changes;
        int begins = 0, ends = 0;
    } listener;

    VelmoraProcessor p;
    p.addListener (&listener);
    p.setParameterByIndex (param::useIR, 1.0f);
    p.removeListener (&listener);

    EXPECT_EQ (listener.begins, 1);
    EXPECT_EQ (listener.ends, 1);
    EXPECT_EQ (listener.changes, std::vector<int> { param::useIR });
}

TEST (VelmoraProcessor, NonFiniteValuesNeverReachAParameter)
{
    VelmoraProcessor p;
    for (float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
    {
        p.setParameterByIndex (param::group, bad);
        p.setParameterByIndex (param::x, bad);
        EXPECT_FLOAT_EQ (p.getRawParameter (param::group), 1.0f);
        EXPECT_FLOAT_EQ (p.getRawParameter (param::x), -0.65f);
    }
}

TEST (VelmoraProcessor, AcceptedAndRefusedBusLayouts)
{
    using CS = juce::AudioChannelSet;
    struct Case { const char* name; CS input; CS output; bool accepted; };
    const Case cases[] = {
        { "stereo -> stereo", CS::stereo(), CS::stereo(), true },
        { "mono -> stereo", CS::mono(), CS::stereo(), true },
        { "stereo -> 5.1", CS::stereo(), CS::create5point1(), true },
        { "stereo -> 7.1", CS::stereo(), CS::create7point1(), true },
        { "stereo -> 5.1.4", CS::stereo(), CS::create5point1point4(), true },
        { "stereo -> 7.1.4", CS::stereo(), CS::create7point1point4(), true },
        { "stereo -> 7.1.6", CS::stereo(), CS::create7point1point6(), true },
        { "mono -> 9.1.6", CS::mono(), CS::create9point1point6(), true },
        { "stereo -> HOA3", CS::stereo(), CS::ambisonic (3), true },
        { "stereo -> 5.0", CS::stereo(), CS::create5point0(), false },
        { "stereo -> quad", CS::stereo(), CS::quadraphonic(), false },
        { "stereo -> mono", CS::stereo(), CS::mono(), false },
        { "stereo -> FOA", CS::stereo(), CS::ambisonic (1), false },
        { "5.1 -> stereo", CS::create5point1(), CS::stereo(), false },
        { "LCR -> stereo", CS::createLCR(), CS::stereo(), false },
    };

    VelmoraProcessor p;
    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.input);
        layout.outputBuses.add (c.output);
        EXPECT_EQ (p.checkBusesLayoutSupported (layout), c.accepted) << c.name;
    }

    juce::AudioProcessor::BusesLayout noInput;
    noInput.outputBuses.add (CS::stereo());
    EXPECT_FALSE (p.checkBusesLayoutSupported (noInput));

    // Same channels in another order are not the standard set.
    CS reordered;
    reordered.addChannel (CS::right);
    reordered.addChannel (CS::left);
    juce::AudioProcessor::BusesLayout swapped;
    swapped.inputBuses.add (CS::stereo());
    swapped.outputBuses.add (reordered);
    EXPECT_TRUE (p.checkBusesLayoutSupported (swapped) == (reordered == CS::stereo()));
}

TEST (VelmoraProcessor, OutputFormatText)
{
    using CS = juce::AudioChannelSet;
    struct Case { CS output; float useIR; float hoaStereo; juce::String expected; };
    const Case cases[] = {
        { CS::ambisonic (3), 1, 1, "AmbiX / ACN-SN3D / 16 ch" },
        { CS::create7point1point4(), 0, 0, CS::create7point1point4().getDescription() + " / HOA3 decode" },
        { CS::create5point1(), 1, 0, CS::create5point1().getDescription() + " / HOA3 decode" },
        { CS::stereo(), 1, 1, "Stereo / imported IR" },
        { CS::stereo(), 0, 1, "Stereo / HOA3 decode" },
        { CS::stereo(), 0, 0, "Stereo / classic" },
    };

    // The other instances' editors see the same text in their snapshots.
    VelmoraProcessor p;
    for (const auto& c : cases)
    {
        ASSERT_TRUE (setLayout (p, CS::stereo(), c.output));
        p.setParameterByIndex (param::useIR, c.useIR);
        p.setParameterByIndex (param::hoaStereo, c.hoaStereo);
        EXPECT_EQ (p.describeOutputFormat(), c.expected);
        const auto infos = InstanceRegistry::get().snapshotGroup (1);
        ASSERT_NE (ownInfo (p, infos), nullptr);
        EXPECT_EQ (juce::String (ownInfo (p, infos)->outputFormat), c.expected);
    }
}

// A host changes an instance's layout and switches on a thread of its own
// while another instance's editor takes snapshots and the instance's own
// editor shows its output format and whether a response can be loaded: each
// reads what the instance published, never its buses as they change. Run
// under ThreadSanitizer too.
TEST (VelmoraProcessor, SnapshotsWhileTheHostChangesLayoutsOnItsOwnThread)
{
    using CS = juce::AudioChannelSet;
    const CS outputs[] { CS::create5point1(), CS::ambisonic (3), CS::create7point1point4(), CS::stereo() };
    const std::set<juce::String> texts {
        "AmbiX / ACN-SN3D / 16 ch", CS::create5point1().getDescription() + " / HOA3 decode",
        CS::create7point1point4().getDescription() + " / HOA3 decode", "Stereo / imported IR",
        "Stereo / HOA3 decode", "Stereo / classic"
    };

    VelmoraProcessor p;
    std::atomic<bool> done { false };
    std::thread host ([&]
    {
        auto& useIR = *p.parameters.getParameter ("useIR");
        auto& hoaStereo = *p.parameters.getParameter ("hoaStereo");
        for (int round = 0; round < 200; ++round)
        {
            setLayout (p, CS::stereo(), outputs[round % 4]);
            useIR.setValueNotifyingHost ((round / 4) % 2 == 0 ? 1.0f : 0.0f);
            hoaStereo.setValueNotifyingHost ((round / 8) % 2 == 0 ? 1.0f : 0.0f);
        }
        done = true;
    });

    std::set<juce::String> seen;
    while (! done)
    {
        const auto infos = InstanceRegistry::get().snapshotGroup (1);
        if (const auto* info = ownInfo (p, infos))
            seen.insert (info->outputFormat);
        seen.insert (p.describeOutputFormat());
        [[maybe_unused]] const bool responseLoadable = p.hasStereoOutput();
    }
    host.join();
    EXPECT_TRUE (p.hasStereoOutput()); // the last layout

    for (const auto& text : seen)
        EXPECT_EQ (texts.count (text), 1u) << text;
    const auto infos = InstanceRegistry::get().snapshotGroup (1);
    ASSERT_NE (ownInfo (p, infos), nullptr);
    EXPECT_EQ (juce::String (ownInfo (p, infos)->outputFormat), p.describeOutputFormat());
}

TEST (VelmoraProcessor, RegistersWithDefaultsAndUnregistersOnDestruction)
{
    auto a = std::make_unique<VelmoraProcessor>();
    auto b = std::make_unique<VelmoraProcessor>();
    EXPECT_NE (a->getInstanceId(), b->getInstanceId());
    EXPECT_EQ (a->getInstanceId().length(), 32);
    EXPECT_TRUE (a->getInstanceId().containsOnly ("0123456789abcdef"));
    EXPECT_EQ (a->getRegistrySlot(), 0);
    EXPECT_EQ (b->getRegistrySlot(), 1);

    auto infos = InstanceRegistry::get().snapshotGroup (1);
    ASSERT_EQ (infos.size(), 2u);
    EXPECT_EQ (ownInfo (*a, infos)->trackName, "Track 1");
    EXPECT_EQ (ownInfo (*a, infos)->outputFormat, "Stereo / classic");

    // Registry callbacks reach the processor.
    InstanceRegistry::get().setParameter (b->getInstanceId().toStdString(), param::wet, 0.9f, false);
    EXPECT_NEAR (b->getRawParameter (param::wet), 0.9f, 1.0e-6f);

    const auto oldId = a->getInstanceId();
    a = std::make_unique<VelmoraProcessor>();
    EXPECT_NE (a->getInstanceId(), oldId);
    infos = InstanceRegistry::get().snapshotGroup (1);
    EXPECT_EQ (infos.size(), 2u);
    b.reset();
    a.reset();
    EXPECT_TRUE (InstanceRegistry::get().snapshotGroup (1).empty());
}

// An edit made through the registry (another instance's editor) holds at
// once, in the sound, the snapshots and the saved state; the instance's host
// hears of it from the message loop, gestures and values in the order they
// were made, and before an edit the instance's own editor makes after them.
TEST (VelmoraProcessor, RegistryEditsHoldAtOnceAndReachTheHostInOrder)
{
    VelmoraProcessor p;
    HostEventLog log (p);
    const auto id = p.getInstanceId().toStdString();
    auto& registry = InstanceRegistry::get();

    registry.beginParameterGesture (id, param::x, false);
    registry.setParameter (id, param::x, 0.25f, false);
    registry.setParameter (id, param::x, 0.5f, false);
    registry.endParameterGesture (id, param::x);
    registry.setParameter (id, param::wet, 0.9f, false);

    EXPECT_NEAR (p.getRawParameter (param::x), 0.5f, 1.0e-6f);
    const auto infos = registry.snapshotGroup (1);
    ASSERT_NE (ownInfo (p, infos), nullptr);
    EXPECT_NEAR (ownInfo (p, infos)->parameters[param::wet], 0.9f, 1.0e-6f);
    EXPECT_NEAR ((float) p.parameters.copyState().getChildWithProperty ("id", "x")["value"], 0.5f, 1.0e-6f);
    EXPECT_TRUE (log.events.empty());

    p.setParameterByIndex (param::depth, 0.4f);
    EXPECT_EQ (log.events, (std::vector<std::string> { "begin x", "set x", "set x", "end x",
                                                       "begin wet", "set wet", "end wet",
                                                       "begin depth", "set depth", "end depth" }));

    log.events.clear();
    registry.setParameter (id, param::yaw, 10.0f, false);
    dispatchPendingMessages();
    EXPECT_EQ (log.events, (std::vector<std::string> { "begin yaw", "set yaw", "end yaw" }));
}

// An edit from another instance's editor reaches the host later than it holds:
// if the host has moved the parameter meanwhile (automation), the host must not
// hear the older value last, or it would record it and send it back.
TEST (VelmoraProcessor, ALateReportTellsTheHostWhatTheParameterHoldsThen)
{
    struct ValueLog : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
        {
            if (index == param::wet)
                heard.push_back (value);
        }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        std::vector<float> heard;
    };

    VelmoraProcessor p;
    ValueLog host;
    p.addListener (&host);
    auto& wet = *p.parameters.getParameter (ParameterTable[param::wet].id);

    InstanceRegistry::get().setParameter (p.getInstanceId().toStdString(), param::wet, 0.9f, false);
    // The host's automation moves it on its own thread, as a wrapper hands it over.
    std::thread automation ([&]
    {
        wet.setValue (wet.convertTo0to1 (0.2f));
        wet.sendValueChangedMessageToListeners (wet.getValue());
    });
    automation.join();
    dispatchPendingMessages();
    p.removeListener (&host);

    ASSERT_FALSE (host.heard.empty());
    EXPECT_NEAR (host.heard.back(), wet.convertTo0to1 (0.2f), 1.0e-6f);
    EXPECT_NEAR (p.getRawParameter (param::wet), 0.2f, 1.0e-6f);
}

namespace
{
// A host that takes a lock of its own whenever an instance tells it of an
// edit or a gesture, and notes which instance told it. `reached` is raised
// when an instance starts telling it.
struct LockingHost : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor* p, int, float) override { hear (p); }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor* p, int) override { hear (p); }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor* p, int) override { hear (p); }

    void hear (const juce::AudioProcessor* p)
    {
        reached.raise();
        const std::lock_guard<std::mutex> hold (lock);
        told.push_back (p);
    }

    std::size_t toldBy (const juce::AudioProcessor* p)
    {
        const std::lock_guard<std::mutex> hold (lock);
        return (std::size_t) std::count (told.begin(), told.end(), p);
    }

    std::mutex lock;
    Flag reached;
    std::vector<const juce::AudioProcessor*> told;
};

constexpr std::chrono::milliseconds kThreadDeadline { 5000 };
} // namespace

// A host removes an instance on a thread of its own while holding a lock that
// it also takes whenever an instance tells it of an edit, just as another
// instance's editor edits that instance and its scene group through the
// registry: nothing waits for ever, the host hears nothing from the instance
// it removed, and the rest of the group's edit reaches it.
TEST (VelmoraProcessor, AHostRemovingAnInstanceUnderItsOwnLockDuringAnEdit)
{
    struct Case { const char* what; std::function<void (const std::string&)> edit; };
    const Case cases[] {
        { "set", [] (const std::string& id) { InstanceRegistry::get().setParameter (id, param::micX, 1.0f, true); } },
        { "gesture", [] (const std::string& id)
          {
              auto& registry = InstanceRegistry::get();
              for (const auto& reached : registry.beginParameterGesture (id, param::micX, true))
                  registry.endParameterGesture (reached, param::micX);
          } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        finishWithin (std::chrono::seconds (30), c.what, [&]
        {
            LockingHost host;
            auto removed = std::make_unique<VelmoraProcessor>();
            VelmoraProcessor groupMate;
            const juce::AudioProcessor* removedAddress = removed.get();
            const auto removedId = removed->getInstanceId().toStdString();
            removed->addListener (&host);
            groupMate.addListener (&host);

            Flag holding;
            std::thread hostThread ([&]
            {
                const std::lock_guard<std::mutex> hold (host.lock);
                holding.raise();
                // Once the edit has started telling the host, or is over.
                EXPECT_TRUE (host.reached.waitFor (kThreadDeadline));
                removed.reset();
            });
            EXPECT_TRUE (holding.waitFor (kThreadDeadline));
            c.edit (removedId); // on the message thread, as an editor's
            host.reached.raise();
            hostThread.join();

            dispatchPendingMessages();
            EXPECT_EQ (host.toldBy (removedAddress), 0u);
            EXPECT_GT (host.toldBy (&groupMate), 0u);
            groupMate.removeListener (&host);
        });
    }
}

// A call from another instance's editor, on another thread, still running in
// an instance when its host destroys it finds the instance whole: the
// instance leaves the registry before anything of it goes. Without that the
// parameter the call reads below has been freed: the read fails under
// AddressSanitizer (a plain build may still find the old value there).
TEST (VelmoraProcessor, ACallRunningWhileItsInstanceIsDestroyedFindsItWhole)
{
    finishWithin (std::chrono::seconds (30), "call during destruction", [&]
    {
        auto p = std::make_unique<VelmoraProcessor>();
        auto* instance = p.get();
        const auto id = instance->getInstanceId().toStdString();

        // Runs inside the registry's call, on the editor's thread: it waits for
        // the destruction to begin, then reads the instance.
        struct InsideTheCall : juce::AudioProcessorValueTreeState::Listener
        {
            void parameterChanged (const juce::String&, float) override
            {
                entered.raise();
                const auto end = std::chrono::steady_clock::now() + kThreadDeadline;
                while (stillRegistered() && std::chrono::steady_clock::now() < end)
                    std::this_thread::yield();
                readDuringDestruction = instance->getRawParameter (param::wet);
            }

            bool stillRegistered() const
            {
                const auto infos = InstanceRegistry::get().snapshotGroup (1);
                return std::any_of (infos.begin(), infos.end(), [this] (const TrackInfo& info) { return info.id == id; });
            }

            VelmoraProcessor* instance = nullptr;
            std::string id;
            Flag entered;
            float readDuringDestruction = 0.0f;
        } call;
        call.instance = instance;
        call.id = id;
        instance->parameters.addParameterListener ("wet", &call);

        std::thread editorThread ([&] { InstanceRegistry::get().setParameter (id, param::wet, 0.9f, false); });
        EXPECT_TRUE (call.entered.waitFor (kThreadDeadline));
        p.reset();
        editorThread.join();
        EXPECT_FALSE (call.stillRegistered());
        EXPECT_NEAR (call.readDuringDestruction, 0.9f, 1.0e-6f);
    });
}

TEST (VelmoraProcessor, InstanceBeyondTheRegistryStillProcesses)
{
    std::vector<std::unique_ptr<VelmoraProcessor>> processors;
    for (int i = 0; i < kNumSlots; ++i)
        processors.push_back (std::make_unique<VelmoraProcessor>());

    VelmoraProcessor unlinked;
    EXPECT_EQ (unlinked.getRegistrySlot(), -1);

    unlinked.prepareToPlay (48000.0, 256);
    juce::AudioBuffer<float> buffer (2, 256);
    buffer.clear();
    buffer.setSample (0, 0, 1.0f);
    juce::MidiBuffer midi;
    unlinked.processBlock (buffer, midi);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i)));
}

TEST (VelmoraProcessor, HostTrackPropertiesReachTheRegistry)
{
    VelmoraProcessor p;
    auto info = [&] { return *ownInfo (p, InstanceRegistry::get().snapshotGroup (1)); };

    juce::AudioProcessor::TrackProperties named;
    named.name = "Horns";
    named.colour = juce::Colour (0xff336699);
    p.updateTrackProperties (named);
    EXPECT_EQ (info().trackName, "Horns");
    EXPECT_EQ (info().colour, 0xff336699u);

    // A name and no colour: renamed, colour back to the default.
    juce::AudioProcessor::TrackProperties nameOnly;
    nameOnly.name = "Trumpets";
    p.updateTrackProperties (nameOnly);
    EXPECT_EQ (info().trackName, "Trumpets");
    EXPECT_EQ (info().colour, 0xffd6bc86u);

    // Neither: name kept, colour default.
    p.updateTrackProperties (named);
    p.updateTrackProperties ({});
    EXPECT_EQ (info().trackName, "Horns");
    EXPECT_EQ (info().colour, 0xffd6bc86u);
}

TEST (VelmoraProcessor, FixedOverrides)
{
    VelmoraProcessor p;
    EXPECT_EQ (p.getName(), "Velmora");
    EXPECT_DOUBLE_EQ (p.getTailLengthSeconds(), 12.0);
    EXPECT_FALSE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_FALSE (p.isMidiEffect());
    EXPECT_TRUE (p.hasEditor());
    EXPECT_EQ (p.getNumPrograms(), 1);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_EQ (p.getProgramName (5), "Default");
    EXPECT_EQ (p.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (p.getBus (false, 0)->getName(), "Output");
}

TEST (AllocationGuard, CountsAllocationsOnThisThread)
{
    ScopedAllocationCounter counter;
    auto v = std::make_unique<std::vector<int>> (10);
    EXPECT_EQ (counter.count(), 2u);

    // JUCE's buffers allocate with malloc; those count too, where the guard
    // owns malloc.
   #if VELMORA_COUNT_IN_MALLOC
    juce::AudioBuffer<float> buffer (2, 64);
    EXPECT_EQ (counter.count(), 3u);
   #endif
}
