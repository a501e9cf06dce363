#pragma once

#include "engine/VelmoraProcessor.h"

#include <cmath>
#include <vector>

namespace velmora::test
{

// Main input and output layout in one call; false when the processor refuses it.
inline bool setLayout (juce::AudioProcessor& processor, const juce::AudioChannelSet& input, const juce::AudioChannelSet& output)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (input);
    layout.outputBuses.add (output);
    return processor.setBusesLayout (layout);
}

// What a host stores for the processor now.
inline juce::MemoryBlock saveState (VelmoraProcessor& processor)
{
    juce::MemoryBlock blob;
    processor.getStateInformation (blob);
    return blob;
}

// Hands a stored state back, as a host does.
inline void restore (VelmoraProcessor& processor, const juce::MemoryBlock& blob)
{
    processor.setStateInformation (blob.getData(), (int) blob.getSize());
}

inline float parameterValue (VelmoraProcessor& processor, const char* id)
{
    return processor.parameters.getRawParameterValue (id)->load();
}

// Multichannel audio as plain vectors, one per channel.
using Signal = std::vector<std::vector<float>>;

// Feeds `input` (its channels go to the first buffer channels) through the
// processor in host blocks of blockSize and returns every buffer channel.
inline Signal processInBlocks (VelmoraProcessor& p, const Signal& input, int blockSize)
{
    const int channels = juce::jmax (p.getTotalNumInputChannels(), p.getTotalNumOutputChannels());
    const int length = (int) input[0].size();
    Signal output ((size_t) channels, std::vector<float> ((size_t) length, 0.0f));
    juce::MidiBuffer midi;

    for (int start = 0; start < length; start += blockSize)
    {
        const int n = juce::jmin (blockSize, length - start);
        juce::AudioBuffer<float> buffer (channels, n);
        buffer.clear();
        for (size_t ch = 0; ch < input.size() && (int) ch < channels; ++ch)
            buffer.copyFrom ((int) ch, 0, input[ch].data() + start, n);
        p.processBlock (buffer, midi);
        for (int ch = 0; ch < channels; ++ch)
            std::copy (buffer.getReadPointer (ch), buffer.getReadPointer (ch) + n, output[(size_t) ch].begin() + start);
    }
    return output;
}

// Heap allocations made while the processor takes `blocks` blocks of one
// noise signal on channels 0 and 1, after its prepareToPlay.
std::size_t allocationsWhileProcessing (VelmoraProcessor& p, int blocks, int blockSize);

inline std::vector<float> noise (int length, int seed, float level = 0.5f)
{
    juce::Random random (seed);
    std::vector<float> v ((size_t) length);
    for (auto& x : v)
        x = (random.nextFloat() * 2.0f - 1.0f) * level;
    return v;
}

inline float rms (const std::vector<float>& v, size_t from = 0)
{
    double sum = 0.0;
    for (size_t i = from; i < v.size(); ++i)
        sum += (double) v[i] * v[i];
    return v.size() > from ? (float) std::sqrt (sum / (double) (v.size() - from)) : 0.0f;
}

inline float peakOf (const std::vector<float>& v)
{
    float peak = 0.0f;
    for (auto x : v)
        peak = std::max (peak, std::abs (x));
    return peak;
}

} // namespace velmora::test
