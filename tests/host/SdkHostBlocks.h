#pragma once

#include "SdkHost.h"

#include <pluginterfaces/vst/vstspeaker.h>

#include <string>
#include <vector>

namespace velmora::test
{

inline std::string builtModule()
{
    return VELMORA_VST3_BINARY;
}

// Wide-speaker bits of the VST3 interface that the bundled SDK headers predate.
constexpr Steinberg::Vst::Speaker kSpeakerLw = (Steinberg::Vst::Speaker) 1 << 59;
constexpr Steinberg::Vst::Speaker kSpeakerRw = (Steinberg::Vst::Speaker) 1 << 60;

// The 9.1.6 most hosts offer: L R C Lfe Ls Rs Sl Sr Tfl Tfr Trl Trr Tsl Tsr Lw Rw.
constexpr Steinberg::Vst::SpeakerArrangement k91_6_Wide = Steinberg::Vst::SpeakerArr::k71_6 | kSpeakerLw | kSpeakerRw;

// One input and one output arrangement, as a host sets them, with a name for messages.
struct BusArrangements
{
    const char* name;
    Steinberg::Vst::SpeakerArrangement input, output;
};

inline int countSpeakers (Steinberg::Vst::SpeakerArrangement arrangement)
{
    int count = 0;
    for (; arrangement != 0; arrangement &= arrangement - 1)
        ++count;
    return count;
}

// The input and output channels of one block, as the host hands them over.
struct BlockBuffers
{
    BlockBuffers (int numInputs, int numOutputs, int block)
        : in ((size_t) numInputs, std::vector<float> ((size_t) block)), out ((size_t) numOutputs, std::vector<float> ((size_t) block))
    {
        for (auto& channel : in)
            inputs.push_back (channel.data());
        for (auto& channel : out)
            outputs.push_back (channel.data());
    }

    std::vector<std::vector<float>> in, out;
    std::vector<float*> inputs, outputs;
};

} // namespace velmora::test
