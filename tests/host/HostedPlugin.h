#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

namespace velmora::test
{

// The bundle folder around the built binary (Velmora.vst3/Contents/<arch>/Velmora.so).
inline juce::File builtBundle()
{
    return juce::File (VELMORA_VST3_BINARY).getParentDirectory().getParentDirectory().getParentDirectory();
}

// What a host scans: JUCE's Windows hosting takes the DLL inside the bundle,
// its Linux hosting the bundle folder.
inline juce::File scannedPluginFile()
{
   #if JUCE_WINDOWS
    return juce::File (VELMORA_VST3_BINARY);
   #else
    return builtBundle();
   #endif
}

// Loads the built bundle as a host does: scan, then instantiate.
struct HostedPlugin
{
    HostedPlugin()
    {
        juce::OwnedArray<juce::PluginDescription> types;
        format.findAllTypesForFile (types, scannedPluginFile().getFullPathName());
        if (types.isEmpty())
            return;
        description = *types[0];
        juce::String error;
        instance = format.createInstanceFromDescription (description, 48000.0, 512, error);
    }

    juce::VST3PluginFormat format;
    juce::PluginDescription description;
    std::unique_ptr<juce::AudioPluginInstance> instance;
};

inline bool setLayout (juce::AudioPluginInstance& plugin, const juce::AudioChannelSet& input, const juce::AudioChannelSet& output)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (input);
    layout.outputBuses.add (output);
    return plugin.setBusesLayout (layout);
}

inline void prepare (juce::AudioPluginInstance& plugin)
{
    plugin.setRateAndBufferSizeDetails (48000.0, 512);
    plugin.prepareToPlay (48000.0, 512);
}

} // namespace velmora::test
