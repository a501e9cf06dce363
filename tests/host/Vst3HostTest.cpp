#include "HostState.h"
#include "HostedPlugin.h"
#include "engine/ParameterTable.h"

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::test;

namespace
{

// The real value behind a hosted parameter's normalised value, read back
// through the plug-in's own text.
float realValue (juce::AudioProcessorParameter& parameter, float normalised)
{
    return parameter.getText (normalised, 64).getFloatValue();
}

juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& plugin, const char* name)
{
    for (auto* parameter : plugin.getParameters())
        if (parameter->getName (256) == name)
            return parameter;
    return nullptr;
}

} // namespace

TEST (Vst3Host, DescribesItselfAsAReverbEffect)
{
    HostedPlugin host;
    ASSERT_NE (host.instance, nullptr) << builtBundle().getFullPathName();

    const auto& d = host.description;
    EXPECT_EQ (d.name, "Velmora");
    EXPECT_EQ (d.manufacturerName, "Tolvane");
    EXPECT_EQ (d.category, "Fx|Reverb");
    EXPECT_EQ (d.version, "0.6.0");
    EXPECT_EQ (d.pluginFormatName, "VST3");
    EXPECT_FALSE (d.isInstrument);

    auto& plugin = *host.instance;
    EXPECT_FALSE (plugin.acceptsMidi());
    EXPECT_FALSE (plugin.producesMidi());
    EXPECT_TRUE (plugin.hasEditor());
    EXPECT_NEAR (plugin.getTailLengthSeconds(), 12.0, 1.0e-6);
}

// The host asks the plug-in for its view: the editor comes at its design size.
TEST (Vst3Host, OpensItsEditorAtTheDesignSize)
{
    HostedPlugin host;
    ASSERT_NE (host.instance, nullptr);

    std::unique_ptr<juce::AudioProcessorEditor> editor (host.instance->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getWidth(), 1440);
    EXPECT_EQ (editor->getHeight(), 900);
    editor.reset();

    // A second view after the first one closed, as hosts do when the window is reopened.
    editor.reset (host.instance->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getWidth(), 1440);
}

TEST (Vst3Host, ParametersInTableOrderWithRangesAndDefaults)
{
    HostedPlugin host;
    ASSERT_NE (host.instance, nullptr);
    auto& parameters = host.instance->getParameters();

    // The table's 38 parameters and nothing else: our own "Bypass" is the host's.
    ASSERT_EQ (parameters.size(), kNumParameters);
    for (int i = 0; i < kNumParameters; ++i)
    {
        const auto& spec = ParameterTable[(size_t) i];
        auto& parameter = *parameters[i];
        SCOPED_TRACE (spec.id);
        EXPECT_EQ (parameter.getName (256), spec.name);
        EXPECT_TRUE (parameter.isAutomatable());

        const float tolerance = 0.006f * (spec.maximum - spec.minimum);
        EXPECT_NEAR (realValue (parameter, 0.0f), spec.minimum, tolerance);
        EXPECT_NEAR (realValue (parameter, 1.0f), spec.maximum, tolerance);
        EXPECT_NEAR (realValue (parameter, parameter.getDefaultValue()), spec.defaultValue, tolerance);
        EXPECT_NEAR (realValue (parameter, parameter.getValue()), spec.defaultValue, tolerance);
    }

    // A stepped parameter set between steps takes the nearest step.
    auto& profile = *parameters[param::profile];
    profile.setValueNotifyingHost (0.6f);
    EXPECT_NEAR (realValue (profile, profile.getValue()), 2.0f, 1.0e-4f);

    auto* bypass = host.instance->getBypassParameter();
    ASSERT_NE (bypass, nullptr);
    EXPECT_EQ (bypass, parameters[param::bypass]);
}

TEST (Vst3Host, AcceptsAndRefusesBusLayouts)
{
    HostedPlugin host;
    ASSERT_NE (host.instance, nullptr);
    auto& plugin = *host.instance;

    using CS = juce::AudioChannelSet;
    struct Case { const char* name; CS input; CS output; bool accepted; };
    const Case cases[] = {
        { "stereo", CS::stereo(), CS::stereo(), true },
        { "mono in", CS::mono(), CS::stereo(), true },
        { "5.1", CS::stereo(), CS::create5point1(), true },
        { "7.1", CS::stereo(), CS::create7point1(), true },
        { "5.1.4", CS::stereo(), CS::create5point1point4(), true },
        { "7.1.4", CS::stereo(), CS::create7point1point4(), true },
        { "7.1.6", CS::stereo(), CS::create7point1point6(), true },
        { "9.1.6", CS::stereo(), CS::create9point1point6(), true },
        { "HOA3", CS::stereo(), CS::ambisonic (3), true },
        { "5.0", CS::stereo(), CS::create5point0(), false },
        { "quad", CS::stereo(), CS::quadraphonic(), false },
        { "mono out", CS::stereo(), CS::mono(), false },
        { "FOA", CS::stereo(), CS::ambisonic (1), false },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (setLayout (plugin, c.input, c.output), c.accepted) << c.name;
        if (c.accepted)
            EXPECT_EQ (plugin.getChannelLayoutOfBus (false, 0), c.output) << c.name;
    }
}

TEST (Vst3Host, BlocksOfAnySizeGiveFiniteOutput)
{
    HostedPlugin host;
    ASSERT_NE (host.instance, nullptr);
    auto& plugin = *host.instance;

    plugin.setRateAndBufferSizeDetails (48000.0, 4096);
    plugin.prepareToPlay (48000.0, 4096);

    juce::MidiBuffer midi;
    juce::Random random (42);
    for (int size : { 1, 64, 128, 1000, 4096 })
    {
        juce::AudioBuffer<float> buffer (2, size);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < size; ++i)
                buffer.setSample (ch, i, random.nextFloat() * 2.0f - 1.0f);

        plugin.processBlock (buffer, midi);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < size; ++i)
                ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i))) << "block " << size;
    }
    plugin.releaseResources();
}

TEST (Vst3Host, StateRoundTripRestoresEveryParameter)
{
    // Compared as the plug-in's own text, which is what a user sees: stepped
    // parameters snap inside the plug-in while the host keeps its raw value.
    juce::MemoryBlock state;
    juce::StringArray saved;
    {
        HostedPlugin host;
        ASSERT_NE (host.instance, nullptr);
        juce::Random random (7);
        for (int i = 0; i < kNumParameters; ++i)
        {
            auto* parameter = host.instance->getParameters()[i];
            parameter->setValueNotifyingHost (random.nextFloat());
            saved.add (parameter->getText (parameter->getValue(), 64));
        }
        host.instance->getStateInformation (state);
    }
    ASSERT_GT (state.getSize(), 8u);

    HostedPlugin restored;
    ASSERT_NE (restored.instance, nullptr);
    restored.instance->setStateInformation (state.getData(), (int) state.getSize());
    auto restoredText = [&] (int i)
    {
        auto* parameter = restored.instance->getParameters()[i];
        return parameter->getText (parameter->getValue(), 64);
    };
    for (int i = 0; i < kNumParameters; ++i)
        EXPECT_EQ (restoredText (i), saved[i]) << ParameterTable[(size_t) i].id;

    // Garbage is ignored without harm.
    const char junk[] = "not a state at all";
    restored.instance->setStateInformation (junk, (int) sizeof (junk));
    EXPECT_EQ (restoredText (0), saved[0]);
}

namespace
{
// Processes `seconds` of noise on every input channel; returns the RMS of
// each output channel over the second half.
std::vector<float> renderLevels (juce::AudioPluginInstance& plugin, double seconds, int seed = 3)
{
    const int channels = juce::jmax (plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels());
    const int block = 512;
    const int blocks = (int) (seconds * 48000.0) / block;
    juce::AudioBuffer<float> buffer (channels, block);
    juce::MidiBuffer midi;
    juce::Random random (seed);
    std::vector<double> sums ((size_t) plugin.getTotalNumOutputChannels(), 0.0);
    int counted = 0;

    for (int b = 0; b < blocks; ++b)
    {
        buffer.clear();
        for (int ch = 0; ch < plugin.getTotalNumInputChannels(); ++ch)
            for (int i = 0; i < block; ++i)
                buffer.setSample (ch, i, random.nextFloat() - 0.5f);
        plugin.processBlock (buffer, midi);
        if (b < blocks / 2)
            continue;
        counted += block;
        for (size_t ch = 0; ch < sums.size(); ++ch)
            for (int i = 0; i < block; ++i)
            {
                const float x = buffer.getSample ((int) ch, i);
                EXPECT_TRUE (std::isfinite (x));
                sums[ch] += (double) x * x;
            }
    }

    std::vector<float> levels;
    for (auto sum : sums)
        levels.push_back ((float) std::sqrt (sum / juce::jmax (1, counted)));
    return levels;
}
} // namespace

TEST (Vst3Host, RendersSoundInEveryOutputFormat)
{
    using CS = juce::AudioChannelSet;
    const CS layouts[] = { CS::stereo(), CS::create5point1(), CS::create7point1point4(), CS::create9point1point6(), CS::ambisonic (3) };

    for (const auto& layout : layouts)
    {
        HostedPlugin host;
        ASSERT_NE (host.instance, nullptr);
        auto& plugin = *host.instance;
        ASSERT_TRUE (setLayout (plugin, CS::stereo(), layout)) << layout.getDescription();
        prepare (plugin);

        const auto levels = renderLevels (plugin, 0.5);
        ASSERT_EQ ((int) levels.size(), layout.size());
        for (int k = 0; k < layout.size(); ++k)
        {
            const auto type = layout.getTypeOfChannel (k);
            // The LFE feed is off by default; the ambisonic scene is a horizontal
            // source, so its purely vertical harmonics may be near silent.
            if (type == CS::LFE)
                EXPECT_EQ (levels[(size_t) k], 0.0f) << layout.getDescription();
            else if (layout != CS::ambisonic (3) || k == 0)
                EXPECT_GT (levels[(size_t) k], 1.0e-4f) << layout.getDescription() << " " << CS::getChannelTypeName (type);
        }
        plugin.releaseResources();
    }
}

TEST (Vst3Host, SoloSilencesTheOthersOfTheSameSceneGroupOnly)
{
    // Three instances of the module in one process share one registry.
    HostedPlugin a, b, c;
    ASSERT_TRUE (a.instance && b.instance && c.instance);
    auto setParameter = [] (HostedPlugin& h, int index, float realValue)
    {
        auto* parameter = h.instance->getParameters()[index];
        const auto& spec = ParameterTable[(size_t) index];
        parameter->setValueNotifyingHost ((realValue - spec.minimum) / (spec.maximum - spec.minimum));
    };

    setParameter (a, param::group, 2);
    setParameter (b, param::group, 2);
    setParameter (c, param::group, 3);
    for (auto* h : { &a, &b, &c })
    {
        prepare (*h->instance);
        renderLevels (*h->instance, 0.1);
    }

    setParameter (a, param::solo, 1);
    EXPECT_GT (renderLevels (*a.instance, 0.5)[0], 1.0e-3f);
    EXPECT_LT (renderLevels (*b.instance, 0.5)[0], 1.0e-6f);
    EXPECT_GT (renderLevels (*c.instance, 0.5)[0], 1.0e-3f);

    setParameter (a, param::solo, 0);
    renderLevels (*a.instance, 0.1);
    EXPECT_GT (renderLevels (*b.instance, 0.5)[0], 1.0e-3f);
}

// What a project keeps of an instance besides its parameters: track name,
// colour, artwork and the imported response, through the real VST3 state.
TEST (Vst3Host, StateKeepsTrackPropertiesAndTheImpulseResponse)
{
    const auto folder = juce::File::createTempFile ("velmora-host");
    folder.createDirectory();
    const auto impulse = writeImpulse (folder.getChildFile ("hall.wav"));
    const auto missing = folder.getChildFile ("gone.wav");

    struct Case { juce::File response; float useIRAfter; };
    const Case cases[] = { { impulse, 1.0f }, { missing, 0.0f } };

    for (const auto& c : cases)
    {
        juce::MemoryBlock saved;
        {
            HostedPlugin source;
            ASSERT_NE (source.instance, nullptr);
            source.instance->getStateInformation (saved);
        }
        ComponentState original (saved);
        ASSERT_NE (original.xml, nullptr);
        EXPECT_EQ (original.xml->getTagName(), "VelmoraState");

        auto edited = *original.xml;
        edited.setAttribute ("trackName", "Violas");
        edited.setAttribute ("trackColour", "ff3366cc");
        edited.setAttribute ("instrumentArtwork", 7);
        edited.setAttribute ("impulsePath", c.response.getFullPathName());
        paramElement (edited, "useIR")->setAttribute ("value", 1.0);
        paramElement (edited, "decay")->setAttribute ("value", 5.5);

        HostedPlugin restored;
        ASSERT_NE (restored.instance, nullptr);
        prepare (*restored.instance);
        const auto blob = original.withXml (edited);
        restored.instance->setStateInformation (blob.getData(), (int) blob.getSize());

        juce::MemoryBlock again;
        restored.instance->getStateInformation (again);
        ComponentState result (again);
        ASSERT_NE (result.xml, nullptr);
        SCOPED_TRACE (c.response.getFileName());
        EXPECT_EQ (result.xml->getStringAttribute ("trackName"), "Violas");
        EXPECT_EQ (result.xml->getStringAttribute ("trackColour"), "ff3366cc");
        EXPECT_EQ (result.xml->getIntAttribute ("instrumentArtwork"), 7);
        EXPECT_EQ (result.xml->getStringAttribute ("impulsePath"), c.response.getFullPathName());
        EXPECT_FLOAT_EQ ((float) paramElement (*result.xml, "decay")->getDoubleAttribute ("value"), 5.5f);
        EXPECT_FLOAT_EQ ((float) paramElement (*result.xml, "useIR")->getDoubleAttribute ("value"), c.useIRAfter);
    }
    folder.deleteRecursively();
}

// Hosts repeat their track's name and colour (Ardour on every click on the
// mixer strip and when it reopens a session); a repeat must not undo a name
// or colour given in the editor since, while a real change in the host wins.
// The plug-in may take a report on a message thread of its own, so each
// report changes one of the two, and the test waits for that change before
// it checks that the other, repeated, stayed.
TEST (Vst3Host, RepeatedTrackReportsKeepTheNameAndColourGivenSince)
{
    const juce::Colour red (0xffcc2222), yellow (0xffcccc22), green (0xff22cc22);
    const juce::String typedColour ("ff3366cc");

    const auto saved = [] (HostedPlugin& plugin)
    {
        juce::MemoryBlock blob;
        plugin.instance->getStateInformation (blob);
        return blob;
    };
    const auto track = [&] (HostedPlugin& plugin)
    {
        ComponentState state (saved (plugin));
        return state.xml == nullptr ? std::pair<juce::String, juce::String>()
                                    : std::pair (state.xml->getStringAttribute ("trackName"), state.xml->getStringAttribute ("trackColour"));
    };
    // Reports, then waits until the instance shows what it should.
    const auto report = [&] (HostedPlugin& plugin, const char* name, juce::Colour colour, const juce::String& expectedName,
                             const juce::String& expectedColour)
    {
        juce::AudioProcessor::TrackProperties properties;
        properties.name = name;
        properties.colour = colour;
        plugin.instance->updateTrackProperties (properties);

        const auto expected = std::pair (expectedName, expectedColour);
        const auto deadline = juce::Time::getMillisecondCounter() + 10000;
        while (track (plugin) != expected && juce::Time::getMillisecondCounter() < deadline)
            juce::Thread::sleep (2);
        EXPECT_EQ (track (plugin), expected) << "after reporting " << name << ", " << colour.toString();
    };
    // The name and colour given in the editor, as its rename and "Colour" leave them in the state.
    const auto type = [&] (HostedPlugin& plugin, const char* name, const juce::String& colour)
    {
        ComponentState state (saved (plugin));
        ASSERT_NE (state.xml, nullptr);
        auto edited = *state.xml;
        edited.setAttribute ("trackName", name);
        edited.setAttribute ("trackColour", colour);
        const auto blob = state.withXml (edited);
        plugin.instance->setStateInformation (blob.getData(), (int) blob.getSize());
    };

    HostedPlugin plugin;
    ASSERT_NE (plugin.instance, nullptr);
    prepare (*plugin.instance);
    report (plugin, "Violins", red, "Violins", red.toString());

    type (plugin, "Violins 1st", typedColour);
    report (plugin, "Violins", yellow, "Violins 1st", yellow.toString());     // the name repeats
    type (plugin, "Violins 1st", typedColour);
    const auto project = saved (plugin);
    report (plugin, "Violas", yellow, "Violas", typedColour);                 // the colour repeats
    report (plugin, "Violas", green, "Violas", green.toString());

    // The project reopened: the host may report before or after the restore.
    for (const bool reportFirst : { false, true })
    {
        SCOPED_TRACE (reportFirst ? "reported before the restore" : "restored first");
        HostedPlugin reopened;
        ASSERT_NE (reopened.instance, nullptr);
        prepare (*reopened.instance);
        if (reportFirst)
            report (reopened, "Violins", red, "Violins", red.toString());
        reopened.instance->setStateInformation (project.getData(), (int) project.getSize());
        report (reopened, "Violins", green, "Violins 1st", green.toString());
    }
}

// A host hands its track's name over in a buffer of 128 UTF-16 units, which
// the framework's own hosting (and hosts built on it) writes up to twice as
// far for a longer name: it takes the size it is given in bytes for a count
// of characters. The plug-in keeps the name's first 127 characters, and the
// project it saves comes back the same in another instance.
TEST (Vst3Host, LongTrackNamesStayInsideTheNamesBuffer)
{
    // Plain letters: the framework's hosting on Windows hands a name over in
    // the system's code page, so other letters arrive as others there.
    const juce::String names[] { juce::String::repeatedString ("x", 300), juce::String::repeatedString ("Second violins ", 10) };
    for (const auto& name : names)
    {
        SCOPED_TRACE (name.length());
        HostedPlugin plugin;
        ASSERT_NE (plugin.instance, nullptr);
        prepare (*plugin.instance);

        juce::AudioProcessor::TrackProperties properties;
        properties.name = name;
        properties.colour = juce::Colour (0xff336699);
        plugin.instance->updateTrackProperties (properties);

        // The plug-in may take the report on a message thread of its own.
        juce::MemoryBlock saved;
        const auto deadline = juce::Time::getMillisecondCounter() + 10000;
        do
        {
            juce::Thread::sleep (2);
            plugin.instance->getStateInformation (saved);
        } while (ComponentState (saved).xml->getStringAttribute ("trackColour") != "ff336699"
                 && juce::Time::getMillisecondCounter() < deadline);

        const ComponentState state (saved);
        ASSERT_NE (state.xml, nullptr);
        EXPECT_EQ (state.xml->getStringAttribute ("hostTrackName"), name.substring (0, 127));
        EXPECT_EQ (state.xml->getStringAttribute ("trackName"), name.substring (0, 64));

        HostedPlugin reopened;
        ASSERT_NE (reopened.instance, nullptr);
        prepare (*reopened.instance);
        reopened.instance->setStateInformation (saved.getData(), (int) saved.getSize());
        juce::MemoryBlock again;
        reopened.instance->getStateInformation (again);
        EXPECT_EQ (ComponentState (again).data, state.data);
    }
}
