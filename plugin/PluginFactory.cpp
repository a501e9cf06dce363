#include "engine/VelmoraProcessor.h"

// The VST3 wrapper is compiled against our patched juce_VST3Common.h, which
// changes the layout of DynamicChannelMapping. JUCE's VST3 hosting would
// compile the unpatched header into the same bundle: two layouts of one type.
#if JUCE_PLUGINHOST_VST3
 #error "VST3 hosting in the plug-in would mix the patched and unpatched juce_VST3Common.h; keep it off"
#endif

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new velmora::VelmoraProcessor();
}
