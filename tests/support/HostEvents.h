#pragma once

#include "engine/ParameterTable.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <string>
#include <vector>

namespace juce
{
// The framework's own step of its message loop (every platform has one).
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace velmora::test
{

// Delivers every message posted so far, as the host's message loop would
// between two user events.
inline void dispatchPendingMessages()
{
    while (juce::dispatchNextMessageOnSystemQueue (true))
    {
    }
}

// What the host hears from one processor: "begin x", "set x", "end x", ...
class HostEventLog : public juce::AudioProcessorListener
{
public:
    explicit HostEventLog (juce::AudioProcessor& p) : processor (p) { processor.addListener (this); }
    ~HostEventLog() override { processor.removeListener (this); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { add ("set", index); }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { add ("begin", index); }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { add ("end", index); }

    std::vector<std::string> events;

private:
    void add (const char* what, int index) { events.push_back (std::string (what) + " " + ParameterTable[(size_t) index].id); }

    juce::AudioProcessor& processor;
};

} // namespace velmora::test
