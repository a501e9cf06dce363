#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace velmora
{

// What the host is told of one instance's parameter edits: gestures and
// values, in the order they were made. An edit that reaches the instance
// through the registry (another instance's editor) is told later, from the
// message thread, where the framework's wrappers tell their hosts anyway: the
// registry's call into the instance then never waits for the host, so a host
// that removes the instance while holding a lock of its own, which its edit
// handling takes too, cannot be held up by it.
class HostReports
{
public:
    enum class Kind { beginGesture, value, endGesture };
    enum class When { now, later };

    explicit HostReports (juce::AudioProcessor& owner);
    ~HostReports();

    // now: told at once, after whatever is still queued when on the message
    // thread. later: queued for the message thread. Any thread.
    void report (Kind kind, int parameterIndex, float normalisedValue, When when);

    // On the message thread: tells everything queued, in order. Elsewhere: nothing.
    void deliver();

    // The owner is going: from now on nothing is told. What is still queued
    // is dropped (the owner delivers it first where it can).
    void close();

private:
    struct Queue;
    std::shared_ptr<Queue> queue;

    JUCE_DECLARE_NON_COPYABLE (HostReports)
};

} // namespace velmora
