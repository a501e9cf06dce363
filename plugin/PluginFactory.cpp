#include "engine/VelmoraProcessor.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new velmora::VelmoraProcessor();
}
